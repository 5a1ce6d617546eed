#pragma once

#include <optional>
#include <string>

#include "quen/agent/replicas/replica.h"
#include "quen/base/error.h"
#include "quen/collab/collaboration_manager.h"
#include "quen/collab/messages.h"
#include "quen/collab/route.h"

namespace quen::agent::replicas {

// Where document state goes: on the agent's own route, or to another route.
class StatePublisher {
 public:
  virtual ~StatePublisher() = default;
  virtual Status send_own(const collab::DocumentState& state) = 0;
  virtual Status send_to(const collab::Route& route, const collab::DocumentState& state) = 0;
};

// A publisher over the collaboration client.
class CollabPublisher final : public StatePublisher {
 public:
  explicit CollabPublisher(collab::CollaborationManager& client) : client_(client) {}
  Status send_own(const collab::DocumentState& state) override;
  Status send_to(const collab::Route& route, const collab::DocumentState& state) override;

 private:
  collab::CollaborationManager& client_;
};

// Answers a peer's document request: the primary document's snapshot on the agent's own route
// when the request names the agent's application and record; otherwise the snapshot of the first
// replica of the requested application, sent to the asking route; otherwise nothing.
Status serve_request(ReplicaSet& set, const AgentIdentity& agent, const collab::Route& asking,
                     StatePublisher& out);

// The state (heads) of the replica serve_request would answer with; none when it answers
// nothing. Telling whether a peer already has it costs no saving.
std::optional<std::string> served_state(const ReplicaSet& set, const AgentIdentity& agent,
                                        const collab::Route& asking);

}  // namespace quen::agent::replicas
