#include "quen/agent/task_mode.h"

namespace quen::agent {

Status run_task_mode(AgentSession&, const SessionConfig&) {
  return fail("task-run mode is not available yet");
}

}  // namespace quen::agent
