#pragma once

#include <cstddef>
#include <string_view>

#include "quen/base/json.h"
#include "quen/model/provider_profile.h"

// Translation between the conversation's messages shape and the chat-completions shape with
// function tools that many services (local ones included) speak. The conversation only ever
// sees the messages shape; these translate on the way out and on the way back.
namespace quen::model {

// A messages-shaped request (`model`, `max_tokens`, `system`, `tools`, `tool_choice`,
// `messages`) as a chat-completions request: the token limit goes into `token_limit`'s member,
// the system prompt becomes the first message, tool definitions become function tools, the tool
// choice takes the dialect's form ({"type": "any"} → "required", {"type": "tool", "name": n} →
// the named function), an assistant turn's tool-use blocks become its tool calls (with
// `content: null` when it wrote no text, as the dialect has it), and tool results become tool
// messages answering those calls by id.
Json to_chat_completions_request(const Json& request, std::string_view model_id,
                                 TokenLimitField token_limit = TokenLimitField::MaxTokens);

// A chat-completions response as a messages-shaped response: `stop_reason` from the finish
// reason (tool_calls → "tool_use", stop → "end_turn", length → "max_tokens", content_filter or a
// refusal → "refusal"; a message that carries tool calls stopped for them, whatever finish
// reason a server put beside them) and `content` with a text block for the message text and a
// tool-use block per tool call, its arguments read back into JSON whether they came as JSON
// text or as an object. A call without an id gets the stand-in "call_{n}", numbered on from
// `calls_before` (the calls earlier turns made), so stand-ins never repeat within a
// conversation. A response without a choice gives no `content`, which the conversation reports
// as having no content blocks.
Json from_chat_completions_response(const Json& response, size_t calls_before = 0);

// How many tool calls the assistant turns of a messages-shaped request made.
size_t tool_calls_made(const Json& request);

}  // namespace quen::model
