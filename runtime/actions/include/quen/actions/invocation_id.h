#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quen/base/uuid.h"

namespace quen::actions {

// Names one invocation; written in the canonical hyphenated lower-case UUID form.
class InvocationId {
 public:
  // A fresh random (version 4) id.
  static InvocationId new_id() { return InvocationId(Uuid::v4()); }
  static std::optional<InvocationId> parse(std::string_view text);
  explicit InvocationId(Uuid uuid) : uuid_(uuid) {}

  const Uuid& uuid() const { return uuid_; }
  std::string text() const { return uuid_.hyphenated(); }
  friend auto operator<=>(const InvocationId&, const InvocationId&) = default;

 private:
  Uuid uuid_;
};

}  // namespace quen::actions
