#pragma once

#include <string>

#include "quen/agent/agent_session.h"
#include "quen/agent/session_config.h"
#include "quen/base/error.h"

namespace quen::agent {

// Document mode, owned here from end to end: install_document_mode wires the replicas and the
// instruction run into the session; run_document_mode drives the loop of ticks.

// Installs the replicas as the session's document handler and the instruction run as its
// watcher. Call once after connecting, before the document loop starts.
void install_document_mode(AgentSession& session);

// How long one tick waits for an event when the room is silent.
inline constexpr Duration kTick = std::chrono::milliseconds(100);

enum class TickOutcome { NothingHappened, CarriedOut };

// One turn of the document loop: re-ask for the document if due, wait for the next event up to
// `timeout`, and handle it. An error means the loop stops.
Result<TickOutcome> tick(AgentSession& session, Duration timeout);

// What a tick does once a relevant document change has been applied: look for an instruction
// and carry it out. The instruction run plugs in here.
Result<TickOutcome> on_relevant_change(AgentSession& session);

// The single-line error of giving up on the document after --await-document-ms.
std::string document_give_up_message(const SessionConfig& config);

// Watches the shared document until an error ends the loop (or the first instruction with
// --once).
Status run_document_mode(AgentSession& session);

}  // namespace quen::agent
