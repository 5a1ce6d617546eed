#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "quen/actions/document_action.h"
#include "quen/actions/encoded_action.h"
#include "quen/actions/registry.h"
#include "quen/chat/chat_action.h"

namespace quen::chat {

inline constexpr std::string_view kChatActionKind = "chat.action";
inline constexpr std::string_view kChatOperationKind = "chat.operation";

// Kind and JSON text; encoding cannot fail.
actions::EncodedAction encode(const ChatAction& action);
actions::EncodedAction encode(const ChatOperation& operation);

// A decoded record behind the framework's document-action interface; it applies to the chat
// replica's CRDT document.
class DecodedChatAction final : public actions::DocumentAction {
 public:
  explicit DecodedChatAction(ChatAction action) : action_(std::move(action)) {}
  std::string debug() const override { return action_.debug(); }
  Result<actions::AppliedEffect> apply(actions::DocumentRef document) const override;
  const ChatAction& action() const { return action_; }

 private:
  ChatAction action_;
};

// Parses a "chat.action" payload; a failure carries the kind and the reader's text.
std::expected<std::unique_ptr<actions::DocumentAction>, actions::DecodeError> decode_chat_action(
    std::string_view payload);

// Registers the decoder under "chat.action".
void register_chat_decoder(actions::ActionRegistry& registry);

}  // namespace quen::chat
