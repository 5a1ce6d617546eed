/*
 * Finds the newest change in a document's history that the agent did not write and that did not
 * create the layout, and returns it as a history entry id. KeptRequester keeps that answer
 * together with the heads and actor it was computed for. A repeat call with unchanged heads
 * returns the kept answer directly. When the history has grown past the kept heads, only the new
 * changes are scanned.
 */
#include "quen/agent/run/kept_requester.h"

#include <algorithm>

#include "quen/qdoc/history.h"

namespace quen::agent {
namespace {

// The newest of `changes` (history order) that is neither the layout's creation nor the
// agent's own.
std::optional<std::string> newest_asker(const std::vector<automerge::ChangeInfo>& changes,
                                        const automerge::ActorId& own) {
  // Walking backward from the newest change, the first one that qualifies is the answer.
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    // The change that created the layout depends on nothing.
    if (it->deps.empty() || it->actor == own) continue;
    return qdoc::history_source::entry_id_from_hash(it->hash);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> requester_of(const automerge::Document& doc,
                                        const automerge::ActorId& own) {
  return newest_asker(doc.changes(), own);
}

std::optional<std::string> KeptRequester::of(const automerge::Document& doc,
                                             const automerge::ActorId& own) {
  auto heads = doc.heads();
  const bool same_asker = own_ && *own_ == own && !heads_.empty();
  if (same_asker && heads == heads_) return requester_;
  const bool grew =
      same_asker && std::all_of(heads_.begin(), heads_.end(),
                                [&](const automerge::ChangeHash& h) { return doc.has_change(h); });
  if (grew) {
    // Only a newer asker replaces the kept one, so new changes that all come from the agent leave
    // it as it was.
    if (auto newer = newest_asker(doc.changes_since(heads_), own)) requester_ = std::move(newer);
  } else {
    requester_ = requester_of(doc, own);
  }
  heads_ = std::move(heads);
  own_ = own;
  return requester_;
}

}  // namespace quen::agent
