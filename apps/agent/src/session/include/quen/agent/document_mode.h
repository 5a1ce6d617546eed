#pragma once

#include "quen/agent/agent_session.h"
#include "quen/base/error.h"

namespace quen::agent {

// Watches the shared document until an error ends the loop (or the first instruction with
// --once).
Status run_document_mode(AgentSession& session);

}  // namespace quen::agent
