#include "quen/wp/encoding.h"

#include "quen/wp/action_json.h"

namespace quen::wp {

actions::EncodedAction encode(const WordProcessorAction& action) {
  return {std::string(kActionKind), write_json(action)};
}

actions::EncodedAction encode(const WordProcessorOperation& operation) {
  return {std::string(kOperationKind), write_json(operation)};
}

Result<actions::AppliedEffect> DecodedWordProcessorAction::apply(
    actions::DocumentRef document) const {
  if (!apply_) return fail("no word-processor applier is registered");
  auto applied = apply_(action_, document);
  if (!applied) return std::unexpected(std::move(applied.error()));
  return actions::AppliedEffect{};
}

std::expected<std::unique_ptr<actions::DocumentAction>, actions::DecodeError> decode_action(
    std::string_view payload, const WordProcessorApplier& apply) {
  auto action = parse_action(payload);
  if (!action) {
    return std::unexpected(
        actions::DecodeError{std::string(kActionKind), action.error().message()});
  }
  return std::make_unique<DecodedWordProcessorAction>(std::move(*action), apply);
}

void register_decoder(actions::ActionRegistry& registry, WordProcessorApplier apply) {
  registry.register_kind(std::string(kActionKind),
                         [apply = std::move(apply)](std::string_view payload) {
                           return decode_action(payload, apply);
                         });
}

}  // namespace quen::wp
