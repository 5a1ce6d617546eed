#pragma once

#include <optional>

#include "quen/chat/document.h"
#include "quen/chat/records.h"

namespace quen::chat {

// The agent-work record of a message map, in its current stored form or the older one (a "state"
// map, a "reasoning" map with "present", outcome names and list-index step keys). A record that
// reads in neither form is absent. Steps come sorted by sequence, ties by id.
std::optional<AgentWork> read_agent_work(const Document& doc, const ObjId& message);

// Stores `work` under the message's "work" map, writing only what differs from the stored
// record. A step the new trace no longer names keeps its map, with "present" false.
Status write_agent_work(Document& doc, const ObjId& message, const AgentWork& work);

}  // namespace quen::chat
