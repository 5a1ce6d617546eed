#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace quen::actions {

// Why a local invocation was refused. `message` is the plain-English display text (it follows
// "I couldn't do that - " in a reply); `code` names the class of failure.
struct DoorError {
  enum class Code {
    NotFound,              // no such resource or operation
    Unavailable,           // surveyed as unavailable
    ConfirmationRequired,  // the policy asks for a confirmation the caller did not give
    InvalidArguments,      // "quen.invalid_arguments"
    WrongKind,             // a binder built a record of another kind than declared
    WindowOnly,            // only the application's own window carries this out
    Undecodable,           // the record's payload did not decode
    Rejected,              // the application refused to apply it
  };
  Code code;
  std::string message;

  // "quen.invalid_arguments" for InvalidArguments; "quen.not_found", "quen.unavailable",
  // "quen.confirmation_required", "quen.wrong_kind", "quen.window_only", "quen.undecodable",
  // "quen.rejected" otherwise.
  std::string_view code_text() const;
  const std::string& display() const { return message; }
  friend bool operator==(const DoorError&, const DoorError&) = default;
};

}  // namespace quen::actions

template <>
struct fmt::formatter<quen::actions::DoorError> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const quen::actions::DoorError& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message, ctx);
  }
};
