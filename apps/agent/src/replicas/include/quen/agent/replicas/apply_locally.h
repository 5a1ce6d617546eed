#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <variant>
#include <vector>

#include <automerge/automerge.h>

#include "quen/agent/replicas/replica.h"
#include "quen/base/error.h"

namespace quen::agent::replicas {

struct NothingChanged {
  friend bool operator==(const NothingChanged&, const NothingChanged&) = default;
};
// The incremental change bytes to publish.
struct ChangesToPublish {
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const ChangesToPublish&, const ChangesToPublish&) = default;
};
using LocalOutcome = std::variant<NothingChanged, ChangesToPublish>;

// Which road an action takes: a word-processor record applied to the primary document, or an
// operation invoked through an application's action registry.
enum class ApplyPath { WordProcessorRecord, Registry };

// The edit itself: writes into the document's open transaction. Word-processor records are
// applied by the adapter; other applications invoke through their registry.
using ApplyFn = std::function<Status(automerge::Document&)>;

// Applies an action to a replica and makes the change ready to publish: sets the replica's
// actor, applies, marks authorship, commits with the wall clock and the action context's change
// message, and returns the incremental save (or nothing-changed when the heads did not move).
// A failed application returns "apply {action}: {error}" and leaves the document as the action
// left it, uncommitted.
Result<LocalOutcome> apply_locally(Replica& replica, std::string_view action_name, ApplyPath path,
                                   const ApplyFn& apply);

// One text object's change: the span of the new text between the longest common prefix and the
// longest common suffix of what remains; none when the texts are equal or only text was removed.
struct ChangedSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const ChangedSpan&, const ChangedSpan&) = default;
};
std::optional<ChangedSpan> changed_span(std::string_view before, std::string_view after);

}  // namespace quen::agent::replicas
