#pragma once

// The replicas as the session's document handler. It lives with document mode's wiring, the
// layer that knows both the session and the replicas; neither of those depends on the other.
//
//   auto handler = std::make_unique<replicas::ReplicaDocumentHandler>(
//       replicas::ReplicaDocumentHandler::identity_of(session->config()));
//   session->set_document_handler(std::move(handler));

#include <map>
#include <string>
#include <utility>

#include "quen/agent/agent_session.h"
#include "quen/agent/document_handler.h"
#include "quen/agent/replicas/serve.h"
#include "quen/agent/replicas/state_sorting.h"
#include "quen/agent/session_config.h"
#include "quen/collab/snapshot_answers.h"

namespace quen::agent::replicas {

class ReplicaDocumentHandler final : public DocumentHandler {
 public:
  explicit ReplicaDocumentHandler(AgentIdentity agent,
                                  ApplicationTable apps = ApplicationTable::standard())
      : agent_(std::move(agent)), apps_(std::move(apps)) {}

  static AgentIdentity identity_of(const SessionConfig& config) {
    return AgentIdentity{config.name, config.app, config.record};
  }

  Result<bool> apply(AgentSession&, const collab::Route&,
                     const collab::DocumentState& state) override {
    if (state.kind == collab::DocumentState::Kind::Snapshot)
      return apply_snapshot(set_, apps_, agent_, state.bytes);
    return apply_changes(set_, state.bytes);
  }

  // A peer that asks again for a state it was just sent is answered once when its time is up
  // (serve_owed): a flood of requests costs a snapshot now and then, not one each.
  Status serve_request(AgentSession& session, const collab::Route& asking,
                       std::string_view asker) override {
    auto state = replicas::served_state(set_, agent_, asking);
    if (!state) return {};
    auto& answers =
        answers_.try_emplace(collab::describe(asking), Answers{asking, collab::SnapshotAnswers()})
            .first->second;
    if (!answers.sent.admit(asking, asker, *state, session.clock().now())) {
      session.log().debug("deferred a repeated document request",
                          {{"from", collab::describe(asking)}, {"name", std::string(asker)}});
      return {};
    }
    return send_snapshot(session, asking, asker);
  }

  Status serve_owed(AgentSession& session) override {
    for (auto& [key, answers] : answers_) {
      if (!answers.sent.next_due()) continue;
      const auto state = replicas::served_state(set_, agent_, answers.route).value_or("");
      for (const auto& peer : answers.sent.take_due(state, session.clock().now())) {
        if (auto sent = send_snapshot(session, peer.route, peer.name); !sent) return sent;
      }
    }
    return {};
  }

  bool has_primary_document() const override { return set_.primary.has_value(); }

  ReplicaSet& replicas() { return set_; }
  ApplicationTable& apps() { return apps_; }
  const AgentIdentity& agent() const { return agent_; }

 private:
  AgentIdentity agent_;
  ApplicationTable apps_;
  Status send_snapshot(AgentSession& session, const collab::Route& asking, std::string_view asker) {
    session.log().debug("answered a document request",
                        {{"from", collab::describe(asking)}, {"name", std::string(asker)}});
    CollabPublisher out(session.collab());
    return replicas::serve_request(set_, agent_, asking, out);
  }

  ReplicaSet set_;
  // Per asking route, since each route is served one replica.
  struct Answers {
    collab::Route route;
    collab::SnapshotAnswers sent;
  };
  std::map<std::string, Answers> answers_;
};

}  // namespace quen::agent::replicas
