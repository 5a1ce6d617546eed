#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <automerge/automerge.h>

#include "quen/agent/replicas/replica.h"
#include "quen/base/error.h"

namespace quen::agent::replicas {

struct NothingChanged {
  friend bool operator==(const NothingChanged&, const NothingChanged&) = default;
};
// The incremental change bytes to publish, and the change the action ended with (the
// document's only head after a local commit), whose history entry a run's step names.
struct ChangesToPublish {
  std::vector<std::uint8_t> bytes;
  std::optional<automerge::ChangeHash> newest;
  friend bool operator==(const ChangesToPublish&, const ChangesToPublish&) = default;
};
using LocalOutcome = std::variant<NothingChanged, ChangesToPublish>;

// Which road an action takes: a word-processor record applied to the primary document, or an
// operation invoked through an application's action registry.
enum class ApplyPath { WordProcessorRecord, Registry };

// The edit itself: writes into the document's open transaction. Word-processor records are
// applied by the adapter; other applications invoke through their registry.
using ApplyFn = std::function<Status(automerge::Document&)>;

// What the text objects of a document held before an action, for the authorship comparison.
// Texts a caller has already read are lent: looked up in storage the snapshot keeps alive
// (`keep_alive`); the others are read from the document and owned here. A text object found in
// neither is taken to be new.
struct TextSnapshot {
  std::function<std::optional<std::string_view>(const automerge::ObjId&)> lent;
  std::shared_ptr<const void> keep_alive;
  std::unordered_map<automerge::ObjId, std::string> owned;

  std::optional<std::string_view> find(const automerge::ObjId& text) const;
};

// Reads every text object reachable from the root into `into.owned`, except those under the
// root's keys in `skipped` (whose texts the caller lends).
void read_texts(const automerge::Document& doc, TextSnapshot& into,
                std::span<const std::string_view> skipped = {});

// Takes the snapshot of the texts before an action. Without one, every text object of the
// document is read.
using SnapshotTexts = std::function<TextSnapshot(const automerge::Document&)>;

// Applies an action to a replica and makes the change ready to publish: sets the replica's
// actor, applies, marks authorship, commits with the wall clock and the action context's change
// message, and returns the incremental save (or nothing-changed when the heads did not move).
// A failed application returns "apply {action}: {error}" and rolls back whatever the action
// wrote, so the document is as it was before (no uncommitted operations are left behind).
[[nodiscard]] Result<LocalOutcome> apply_locally(Replica& replica, std::string_view action_name,
                                                 ApplyPath path, const ApplyFn& apply,
                                                 const SnapshotTexts& snapshot = {});

// One text object's change: the span of the new text between the longest common prefix and the
// longest common suffix of what remains; none when the texts are equal or only text was removed.
struct ChangedSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const ChangedSpan&, const ChangedSpan&) = default;
};
std::optional<ChangedSpan> changed_span(std::string_view before, std::string_view after);

}  // namespace quen::agent::replicas
