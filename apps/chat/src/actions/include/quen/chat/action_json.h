#pragma once

#include <string>
#include <string_view>

#include "quen/base/error.h"
#include "quen/base/json.h"
#include "quen/chat/chat_action.h"

namespace quen::chat {

// The variant names in table order.
std::span<const std::string_view> chat_action_names();
std::span<const std::string_view> chat_operation_names();

// {"Variant": {fields in declaration order}}, optional fields as null, lists always.
Json to_json(const ChatAction& action);
Json to_json(const ChatOperation& operation);
std::string write_json(const ChatAction& action);
std::string write_json(const ChatOperation& operation);

// Members in any order, unknown ones ignored, or an array of the field values in order.
Result<ChatAction> read_chat_action(const Json& value);
Result<ChatOperation> read_chat_operation(const Json& value);
Result<ChatAction> parse_chat_action(std::string_view text);
Result<ChatOperation> parse_chat_operation(std::string_view text);

}  // namespace quen::chat
