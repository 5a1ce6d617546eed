#pragma once

#include <string_view>

#include <automerge/automerge.h>

#include "quen/actions/document_action.h"
#include "quen/actions/registry.h"
#include "quen/base/error.h"
#include "quen/wp/word_processor_action.h"

// Applying a word-processor record to the shared document: every check against the document as
// it stands first, then the edit. A refused record writes nothing. Apply neither opens nor
// commits a transaction: the caller brackets it and judges "changed nothing" by the heads.
namespace quen::wp {

inline constexpr std::string_view kDocumentUnavailable =
    "Writer document is unavailable or has not been initialized";
inline constexpr std::string_view kActionRefused =
    "action targets are stale or its arguments are outside Writer's safe limits";
// The start of the error when the document fails an edit whose checks passed; the document
// model's error follows. Nothing of the edit is kept.
inline constexpr std::string_view kEditFailed = "Writer could not complete the edit";

// Success, or an error whose message is one of the texts above. A failed edit leaves the
// document as it was (when the caller had no operations of its own pending).
[[nodiscard]] Status apply(const WordProcessorAction& action, automerge::Document& doc);

// The framework's entry: the document handed over must be an automerge::Document.
[[nodiscard]] Status apply_to_document(const WordProcessorAction& action,
                                       actions::DocumentRef document);

// Registers the "word-processor.action" decoder, applying through `apply_to_document`.
void register_word_processor_actions(actions::ActionRegistry& registry);

}  // namespace quen::wp
