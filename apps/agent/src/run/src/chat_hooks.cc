/*
 * Puts the chat replica among the open applications and builds its action registry from the
 * replica's document alone. A state key taken from the document lets a kept catalogue offer stand
 * in for rebuilding the registry.
 */
#include "quen/agent/run/chat_hooks.h"

#include "quen/chat/catalogue.h"

namespace quen::agent {

namespace {
constexpr std::string_view kChatNamespace = "chat";
}  // namespace

void add_open_chat(replicas::ReplicaSet& replicas, std::vector<OpenApplication>& open,
                   const KeptCatalogue* kept) {
  auto* replica = replicas.find(kChatNamespace);
  // Nothing is added when no replica is named "chat", or when the chat replica is itself the
  // primary document.
  if (!replica || (replicas.primary && replica == &*replicas.primary)) return;
  OpenApplication chat{std::string(kChatNamespace), {}, std::nullopt};
  // The chat registry is read from the document alone: the same heads, the same registry.
  if (auto state = replicas::state_key(replica->doc)) chat.source = SourceKey{*state, nullptr};
  if (kept && chat.source) chat.offer = kept->kept_offer(kChatNamespace, *chat.source);
  // Without a state key or a kept offer, the registry is built from the document.
  if (!chat.offer) chat.registry = chat::chat_registry(replica->doc);
  open.push_back(std::move(chat));
}

std::optional<actions::ActionRegistry> chat_registry_for(std::string_view namespace_name,
                                                         const replicas::Replica& replica) {
  // Every other namespace gets no registry here.
  if (namespace_name != kChatNamespace) return std::nullopt;
  return chat::chat_registry(replica.doc);
}

}  // namespace quen::agent
