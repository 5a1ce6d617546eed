#pragma once

#include <string>
#include <string_view>

namespace quen::actions {

// The kind under which an argument error travels; its payload is the message.
inline constexpr std::string_view kInvalidArgumentsKind = "quen.invalid_arguments";

// An action record on its way from a catalogue to the code that applies it: a kind
// ("word-processor.action", "chat.operation", ...) and the record's bytes (JSON text for every
// kind we publish).
struct EncodedAction {
  std::string kind;
  std::string payload;  // bytes

  static EncodedAction invalid_arguments(std::string message) {
    return {std::string(kInvalidArgumentsKind), std::move(message)};
  }
  bool is_invalid_arguments() const { return kind == kInvalidArgumentsKind; }

  friend bool operator==(const EncodedAction&, const EncodedAction&) = default;
};

}  // namespace quen::actions
