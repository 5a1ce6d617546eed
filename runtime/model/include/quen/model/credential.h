#pragma once

#include <optional>
#include <string>

#include "quen/base/error.h"
#include "quen/model/provider_profile.h"

namespace quen::model {

// A key read from its source. It has no formatter and no stream operator, so it cannot end up
// in a log line or an error text by accident; its memory is cleared when it goes away.
class Secret {
 public:
  explicit Secret(std::string value) : value_(std::move(value)) {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret(Secret&& other) noexcept : value_(std::move(other.value_)) { other.value_.clear(); }
  Secret& operator=(Secret&&) = delete;
  ~Secret();

  const std::string& reveal() const { return value_; }

 private:
  std::string value_;
};

// Reads the key a profile names: nullopt when the profile needs none, an error naming the place
// (never the key) when the variable is unset, or the file is missing, empty, or readable by
// anyone but its owner.
Result<std::optional<Secret>> read_credential(const CredentialSource& source);

}  // namespace quen::model
