#pragma once

#include <string_view>

#include "quen/base/error.h"
#include "quen/collab/messages.h"
#include "quen/collab/route.h"

namespace quen::agent {

class AgentSession;

// What the session does with document traffic: the replicas plug in here. Waits and the
// document loop call it for every document mutation and document request they meet.
class DocumentHandler {
 public:
  virtual ~DocumentHandler() = default;

  // Folds a peer's document state into the replicas; true when it changed something the
  // agent watches.
  virtual Result<bool> apply(AgentSession& session, const collab::Route& from,
                             const collab::DocumentState& state) = 0;
  // Answers a peer (its route and name) that asked for the document.
  virtual Status serve_request(AgentSession& session, const collab::Route& asking,
                               std::string_view asker) = 0;
  // Sends the answers owed to peers whose repeated requests were held back; the loop calls it
  // on every tick.
  virtual Status serve_owed(AgentSession&) { return {}; }
  // Whether the primary document has arrived.
  virtual bool has_primary_document() const = 0;
};

// Until the replicas are plugged in: the first snapshot counts as the primary document having
// arrived, nothing else is kept, and requests are not answered.
class ArrivalOnlyDocumentHandler final : public DocumentHandler {
 public:
  Result<bool> apply(AgentSession&, const collab::Route&,
                     const collab::DocumentState& state) override {
    const bool first = !arrived_ && state.kind == collab::DocumentState::Kind::Snapshot;
    if (first) arrived_ = true;
    return first;
  }
  Status serve_request(AgentSession&, const collab::Route&, std::string_view) override {
    return {};
  }
  bool has_primary_document() const override { return arrived_; }

 private:
  bool arrived_ = false;
};

}  // namespace quen::agent
