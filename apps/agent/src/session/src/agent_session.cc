#include "quen/agent/agent_session.h"

namespace quen::agent {

Result<std::unique_ptr<AgentSession>> AgentSession::connect(const SessionConfig&) {
  return fail("the broker connection is not available yet");
}

void AgentSession::release() {}

}  // namespace quen::agent
