#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string_view>

#include "quen/actions/document_action.h"
#include "quen/actions/encoded_action.h"
#include "quen/actions/registry.h"
#include "quen/base/error.h"
#include "quen/wp/word_processor_action.h"
#include "quen/wp/word_processor_operation.h"

namespace quen::wp {

inline constexpr std::string_view kActionKind = "word-processor.action";
inline constexpr std::string_view kOperationKind = "word-processor.operation";

// Kind and JSON text; encoding cannot fail.
actions::EncodedAction encode(const WordProcessorAction& action);
actions::EncodedAction encode(const WordProcessorOperation& operation);

// Applies a record to the document the door hands over (all-or-nothing). Supplied by the code
// that knows the document model, so that records and decoding do not depend on it.
using WordProcessorApplier =
    std::function<Status(const WordProcessorAction& action, actions::DocumentRef document)>;

// The decoded record behind the framework's document-action interface.
class DecodedWordProcessorAction final : public actions::DocumentAction {
 public:
  DecodedWordProcessorAction(WordProcessorAction action, WordProcessorApplier apply)
      : action_(std::move(action)), apply_(std::move(apply)) {}
  std::string debug() const override { return action_.debug(); }
  Result<actions::AppliedEffect> apply(actions::DocumentRef document) const override;
  const WordProcessorAction& action() const { return action_; }

 private:
  WordProcessorAction action_;
  WordProcessorApplier apply_;
};

// Parses a "word-processor.action" payload; a failure carries the kind and the reader's text.
std::expected<std::unique_ptr<actions::DocumentAction>, actions::DecodeError> decode_action(
    std::string_view payload, const WordProcessorApplier& apply);

// Registers the decoder under "word-processor.action".
void register_decoder(actions::ActionRegistry& registry, WordProcessorApplier apply);

}  // namespace quen::wp
