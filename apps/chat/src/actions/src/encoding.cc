/*
 * Connects chat actions to the generic action layer. encode tags an action's or operation's JSON
 * with its kind string. decode_chat_action parses a payload into a DecodedChatAction, whose apply
 * runs apply_chat_action on an automerge document. register_chat_decoder installs the decoder
 * under the chat action kind.
 */
#include "quen/chat/encoding.h"

#include "quen/chat/action_json.h"
#include "quen/chat/apply.h"

namespace quen::chat {

actions::EncodedAction encode(const ChatAction& action) {
  return {std::string(kChatActionKind), write_json(action)};
}

actions::EncodedAction encode(const ChatOperation& operation) {
  return {std::string(kChatOperationKind), write_json(operation)};
}

Result<actions::AppliedEffect> DecodedChatAction::apply(actions::DocumentRef document) const {
  // A document reference of any other type fails here instead of being applied. Errors from
  // apply_chat_action are passed on, and success carries an empty effect.
  auto* doc = document.get<automerge::Document>();
  if (doc == nullptr) return fail("a chat action applies to the chat document only");
  if (auto applied = apply_chat_action(*doc, action_); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  return actions::AppliedEffect{};
}

std::expected<std::unique_ptr<actions::DocumentAction>, actions::DecodeError> decode_chat_action(
    std::string_view payload) {
  auto action = parse_chat_action(payload);
  // A parse failure becomes a DecodeError naming the chat action kind.
  if (!action) {
    return std::unexpected(
        actions::DecodeError{std::string(kChatActionKind), action.error().message()});
  }
  return std::make_unique<DecodedChatAction>(std::move(*action));
}

void register_chat_decoder(actions::ActionRegistry& registry) {
  registry.register_kind(std::string(kChatActionKind), decode_chat_action);
}

}  // namespace quen::chat
