#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/base/error.h"

// The document's history as people see it: versions are the CRDT's changes, and runs of the
// agent are written into the document so a person can read them there.
namespace quen::qdoc::history {

struct Version {
  automerge::ChangeHash hash;
  automerge::ActorId actor;
  std::int64_t time = 0;  // whole seconds since the epoch, 0 when the change has none
  std::optional<std::string> message;
  std::vector<automerge::ChangeHash> deps;
};

// Every change of the document in history order (causal, oldest first).
std::vector<Version> versions(const automerge::Document& doc);

// Whether this version is the change that created the document's layout: the first change of
// the history, the one that depends on nothing.
bool is_schema_genesis(const Version& version);

// Commits the open transaction stamped with the wall clock (and the message). None when nothing
// was pending.
std::optional<automerge::ChangeHash> commit_stamped(automerge::Document& doc);
std::optional<automerge::ChangeHash> commit_stamped_with_message(
    automerge::Document& doc, std::optional<std::string> message);

}  // namespace quen::qdoc::history

namespace quen::qdoc::history_source {

// The history entry id of a version: its hash in lower-case hexadecimal.
std::string entry_id_from_hash(const automerge::ChangeHash& hash);

// One step of an agent run that changed a document.
struct RunStep {
  std::string app;       // application id of the changed document
  std::string record;    // the record the agent was started for ("" when none)
  std::string label;     // what was done, e.g. the operation's label
  std::string entry_id;  // history entry id of the change the step made
  friend bool operator==(const RunStep&, const RunStep&) = default;
};

// A run as it is stored in the document's "runs" list.
struct RunRecord {
  std::string title;
  std::string actor;  // hexadecimal actor id of the agent
  std::optional<std::string> requester;
  std::string prompt;
  std::string decision;
  std::vector<RunStep> steps;
  std::int64_t time = 0;
};

namespace runs {

// Appends a run to the document's "runs" list inside the open transaction. Returns true when
// the transaction now has something to commit, false when nothing was written.
Result<bool> record_run_with_details(automerge::Document& doc, std::string_view title,
                                     std::string_view actor_hex,
                                     std::optional<std::string_view> requester,
                                     std::string_view prompt, std::string_view decision,
                                     const std::vector<RunStep>& steps);

// The runs recorded in the document, oldest first.
std::vector<RunRecord> list(const automerge::Document& doc);

}  // namespace runs
}  // namespace quen::qdoc::history_source
