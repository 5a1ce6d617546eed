#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "quen/base/error.h"

namespace quen::actions {

// The document a record is applied to, without the framework knowing its type: the replica's
// owner wraps its document (a CRDT document, a word-processor handle...) and each action kind's
// applier asks for the type it works on.
class DocumentRef {
 public:
  template <typename T>
  explicit DocumentRef(T& document)
      : pointer_(const_cast<void*>(static_cast<const void*>(&document))),
        type_(&typeid(T)),
        read_only_(std::is_const_v<T>) {}

  // The document when it is a T, else null. A document handed over read-only is only given
  // out as `const T`.
  template <typename T>
  T* get() const {
    if (read_only_ && !std::is_const_v<T>) return nullptr;
    return *type_ == typeid(T) ? static_cast<T*>(pointer_) : nullptr;
  }

 private:
  void* pointer_;
  const std::type_info* type_;  // typeid drops const: the flag below keeps it
  bool read_only_;
};

// What applying a record produced: ids of the resources it created (content is
// "quen.content:{hash}") and a content hash it reports directly.
struct AppliedEffect {
  std::vector<std::string> produced;
  std::optional<std::string> content_hash;
};

// A decoded record, owned by whoever applies it.
class DocumentAction {
 public:
  virtual ~DocumentAction() = default;
  // Variant name and fields.
  virtual std::string debug() const = 0;
  // Every check first, then the edit; the message of a refusal is shown to people.
  virtual Result<AppliedEffect> apply(DocumentRef document) const = 0;
  // The two flags every adapter answers the same way (false, true).
  virtual bool first_flag() const { return false; }
  virtual bool second_flag() const { return true; }
};

struct DecodeError {
  std::string kind;
  std::string message;  // the reader's error text
  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

using Decoder = std::function<std::expected<std::unique_ptr<DocumentAction>, DecodeError>(
    std::string_view payload)>;

}  // namespace quen::actions
