#pragma once

#include "quen/agent/agent_session.h"
#include "quen/agent/session_config.h"
#include "quen/base/error.h"

namespace quen::agent {

// Serves task runs that the broker leases to this agent until an error ends the loop.
Status run_task_mode(AgentSession& session, const SessionConfig& config);

}  // namespace quen::agent
