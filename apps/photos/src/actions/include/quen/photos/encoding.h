#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "quen/actions/document_action.h"
#include "quen/actions/encoded_action.h"
#include "quen/actions/registry.h"
#include "quen/photos/photos_action.h"
#include "quen/photos/photos_operation.h"

namespace quen::photos {

inline constexpr std::string_view kActionKind = "photos.action";

// Kind "photos.action" and the action's JSON text; encoding cannot fail.
actions::EncodedAction encode(const PhotosAction& action);
// Kind "photos.operation" and the operation's JSON text: carried out only by the application.
actions::EncodedAction encode(const PhotosOperation& operation);

// The decoded action behind the framework's document-action interface. It applies to the CRDT
// document of the photos replica (handed over as an automerge::Document).
class DecodedPhotosAction final : public actions::DocumentAction {
 public:
  explicit DecodedPhotosAction(PhotosAction action) : action_(std::move(action)) {}
  std::string debug() const override;
  Result<actions::AppliedEffect> apply(actions::DocumentRef document) const override;
  const PhotosAction& action() const { return action_; }

 private:
  PhotosAction action_;
};

// Parses a "photos.action" payload; a failure carries the kind and the reader's text.
std::expected<std::unique_ptr<actions::DocumentAction>, actions::DecodeError> decode_action(
    std::string_view payload);

// Registers the decoder under "photos.action".
void register_photos_kinds(actions::ActionRegistry& registry);

}  // namespace quen::photos
