#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "quen/actions/registry.h"
#include "quen/agent/planning/build_catalogue.h"
#include "quen/agent/planning/kept_catalogue.h"
#include "quen/agent/replicas/replica.h"

// The chat row's adapter hooks as the instruction run uses them: what the chat replica
// publishes, and the registry an operation on it is invoked through.
namespace quen::agent {

// Adds the chat application to the open list when the room's chat document is held here. With
// a kept catalogue that surveyed the document as it is now, its survey is handed on instead of
// a registry built again.
void add_open_chat(replicas::ReplicaSet& replicas, std::vector<OpenApplication>& open,
                   const KeptCatalogue* kept = nullptr);

// The chat registry for a replica of the chat application; none for any other namespace.
std::optional<actions::ActionRegistry> chat_registry_for(std::string_view namespace_name,
                                                         const replicas::Replica& replica);

}  // namespace quen::agent
