#pragma once

#include <string_view>

#include "quen/base/json.h"

// Translation between the conversation's messages shape and the chat-completions shape with
// function tools that many services (local ones included) speak. The conversation only ever
// sees the messages shape; these translate on the way out and on the way back.
namespace quen::model {

// A messages-shaped request (`model`, `max_tokens`, `system`, `tools`, `messages`) as a
// chat-completions request: the system prompt becomes the first message, tool definitions
// become function tools, an assistant turn's tool-use blocks become its tool calls, and tool
// results become tool messages answering those calls by id.
Json to_chat_completions_request(const Json& request, std::string_view model_id);

// A chat-completions response as a messages-shaped response: `stop_reason` from the finish
// reason (tool_calls → "tool_use", stop → "end_turn", length → "max_tokens", content_filter or a
// refusal → "refusal") and `content` with a text block for the message text and a tool-use
// block per tool call, its arguments parsed back into JSON. A response without a choice gives no
// `content`, which the conversation reports as having no content blocks.
Json from_chat_completions_response(const Json& response);

}  // namespace quen::model
