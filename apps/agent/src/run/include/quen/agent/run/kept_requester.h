#pragma once

#include <optional>
#include <string>
#include <vector>

#include <automerge/automerge.h>

namespace quen::agent {

// Who asked for a run: the history entry of the newest change that neither created the
// document's layout nor came from `own` (the agent's actor). Reads the whole history.
std::optional<std::string> requester_of(const automerge::Document& doc,
                                        const automerge::ActorId& own);

// The same answer kept between runs. The history only grows, and every change that arrived
// since the heads seen last comes after all of those in history order, so only they are read:
// a long session does not pay for its whole history on every run. A document that no longer
// holds the heads seen last (another document took its place) is read whole again.
class KeptRequester {
 public:
  std::optional<std::string> of(const automerge::Document& doc, const automerge::ActorId& own);

 private:
  std::vector<automerge::ChangeHash> heads_;
  std::optional<automerge::ActorId> own_;
  std::optional<std::string> requester_;
};

}  // namespace quen::agent
