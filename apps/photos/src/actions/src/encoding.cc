/*
 * Connects photos actions to the generic action framework. Actions and operations are encoded as a
 * kind plus JSON, and a payload of the action kind is decoded into a DecodedPhotosAction. Applying
 * that object runs apply_action on the automerge document behind the reference.
 */
#include "quen/photos/encoding.h"

#include "quen/photos/action_json.h"
#include "quen/photos/apply.h"

namespace quen::photos {

actions::EncodedAction encode(const PhotosAction& action) {
  return {std::string(kActionKind), write_json(action)};
}

actions::EncodedAction encode(const PhotosOperation& operation) {
  return {std::string(kOperationKind), write_json(operation)};
}

std::string DecodedPhotosAction::debug() const { return write_json(action_); }

Result<actions::AppliedEffect> DecodedPhotosAction::apply(actions::DocumentRef document) const {
  auto* doc = document.get<automerge::Document>();
  // Any document that is not an automerge document is refused before apply_action is called.
  if (doc == nullptr) return fail("a photos action applies only to the photo library's document");
  if (auto applied = apply_action(*doc, action_); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  return actions::AppliedEffect{};
}

std::expected<std::unique_ptr<actions::DocumentAction>, actions::DecodeError> decode_action(
    std::string_view payload) {
  auto action = parse_action(payload);
  if (!action) {
    return std::unexpected(
        actions::DecodeError{std::string(kActionKind), action.error().message()});
  }
  return std::make_unique<DecodedPhotosAction>(std::move(*action));
}

void register_photos_kinds(actions::ActionRegistry& registry) {
  // Only the action kind is bound to a decoder here.
  registry.register_kind(std::string(kActionKind), decode_action);
}

}  // namespace quen::photos
