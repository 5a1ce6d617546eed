#pragma once

#include <cstdint>
#include <span>

#include "quen/agent/replicas/application_table.h"
#include "quen/agent/replicas/replica.h"
#include "quen/base/error.h"

namespace quen::agent::replicas {

// Sorts a peer's full snapshot into the replicas: it becomes or merges into the primary
// document, switches the primary document to the one addressed to the agent, or goes to the
// replica of the application that claims it. True when the primary document or a replica
// changed. Errors: "no app the agent speaks to claims this document", and "load the document
// snapshot" around a load failure.
Result<bool> apply_snapshot(ReplicaSet& set, const ApplicationTable& apps,
                            const AgentIdentity& agent, std::span<const std::uint8_t> bytes);

// Offers incremental changes to the primary document, then to every other replica, until one
// takes them. True when the taker's heads moved; changes nobody takes are dropped.
Result<bool> apply_changes(ReplicaSet& set, std::span<const std::uint8_t> bytes);

// Moves the replica's incremental-save point past remote state, so that the next incremental
// save holds only the agent's own changes.
void mark_saved(automerge::Document& doc);

}  // namespace quen::agent::replicas
