#pragma once

#include <cstdint>
#include <span>

#include <automerge/automerge.h>

#include "quen/base/error.h"

// Folding a peer's saved document or changes into a local copy of the document.
namespace quen::qdoc {

// Merges the saved document `bytes` into `target`, or refuses (and changes nothing) when:
//   - the bytes do not load as a document ("the bytes hold no document: ...");
//   - the incoming document holds no change at all ("the incoming document is empty");
//   - the two histories share nothing: every change of the target is unknown to the incoming
//     document and the incoming document's first changes are unknown to the target, so they are
//     two different documents whose layouts would overwrite each other ("the incoming state is
//     a different document").
// An empty target accepts any loadable document.
Status merge_incoming(automerge::Document& target, std::span<const std::uint8_t> bytes);

// Loads incremental change bytes into `target` when every dependency they name that they do
// not bring themselves is already in `target`; refuses otherwise and changes nothing.
// Returns whether the target's heads moved.
Result<bool> take_incoming_changes(automerge::Document& target,
                                   std::span<const std::uint8_t> bytes);

}  // namespace quen::qdoc
