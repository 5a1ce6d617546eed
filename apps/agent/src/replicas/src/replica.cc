#include "quen/agent/replicas/replica.h"

namespace quen::agent::replicas {
namespace {

automerge::ActorId actor_of(std::string_view text) {
  return automerge::ActorId(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

automerge::ActorId primary_actor(std::string_view agent_name) { return actor_of(agent_name); }

automerge::ActorId replica_actor(std::string_view agent_name, std::string_view short_name) {
  std::string text(agent_name);
  text += '#';
  text += short_name;
  return actor_of(text);
}

std::optional<std::string> state_key(const automerge::Document& doc) {
  if (doc.pending_ops() != 0) return std::nullopt;
  std::string key;
  for (const auto& head : doc.heads()) key.append(reinterpret_cast<const char*>(head.data()), 32);
  return key;
}

Replica* ReplicaSet::find(std::string_view short_name) {
  if (primary && primary->app && primary->app->short_name == short_name) return &*primary;
  auto it = others.find(std::string(short_name));
  return it == others.end() ? nullptr : &it->second;
}

}  // namespace quen::agent::replicas
