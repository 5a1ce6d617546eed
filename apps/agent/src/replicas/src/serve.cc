#include "quen/agent/replicas/serve.h"

namespace quen::agent::replicas {

Status CollabPublisher::send_own(const collab::DocumentState& state) {
  return client_.send(collab::Message(state));
}

Status CollabPublisher::send_to(const collab::Route& route, const collab::DocumentState& state) {
  return client_.send_to_route(route, collab::RoomMessage(state));
}

namespace {

std::string state_of(const automerge::Document& doc) {
  std::string state;
  for (const auto& hash : doc.heads())
    state.append(reinterpret_cast<const char*>(hash.data()), hash.bytes().size());
  return state;
}

}  // namespace

std::optional<std::string> served_state(const ReplicaSet& set, const AgentIdentity& agent,
                                        const collab::Route& asking) {
  if (asking.app == agent.app && asking.record == agent.record && set.primary) {
    return state_of(set.primary->doc);
  }
  for (const auto& [name, replica] : set.others) {
    if (replica.app && replica.app->app_id == asking.app) return state_of(replica.doc);
  }
  return std::nullopt;
}

Status serve_request(ReplicaSet& set, const AgentIdentity& agent, const collab::Route& asking,
                     StatePublisher& out) {
  if (asking.app == agent.app && asking.record == agent.record && set.primary) {
    return out.send_own(
        collab::DocumentState{collab::DocumentState::Kind::Snapshot, set.primary->doc.save()});
  }
  for (auto& [name, replica] : set.others) {
    if (replica.app && replica.app->app_id == asking.app) {
      return out.send_to(
          asking, collab::DocumentState{collab::DocumentState::Kind::Snapshot, replica.doc.save()});
    }
  }
  return {};
}

}  // namespace quen::agent::replicas
