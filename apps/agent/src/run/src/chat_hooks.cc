#include "quen/agent/run/chat_hooks.h"

#include "quen/chat/catalogue.h"

namespace quen::agent {

namespace {
constexpr std::string_view kChatNamespace = "chat";
}  // namespace

void add_open_chat(replicas::ReplicaSet& replicas, std::vector<OpenApplication>& open) {
  auto* replica = replicas.find(kChatNamespace);
  if (!replica || (replicas.primary && replica == &*replicas.primary)) return;
  open.push_back({std::string(kChatNamespace), chat::chat_registry(replica->doc), std::nullopt});
}

std::optional<actions::ActionRegistry> chat_registry_for(std::string_view namespace_name,
                                                         const replicas::Replica& replica) {
  if (namespace_name != kChatNamespace) return std::nullopt;
  return chat::chat_registry(replica.doc);
}

}  // namespace quen::agent
