#pragma once

#include <optional>
#include <string>

#include "quen/agent/agent_session.h"
#include "quen/agent/planning/task_admission.h"
#include "quen/base/uuid.h"
#include "quen/collab/messages.h"

namespace quen::agent {

// Tells the room what a task action is doing, as people watching see it.
Status report_task_activity(AgentSession& session, const collab::TaskEnvelope& envelope,
                            const Uuid& invocation_id, const TaskInvocation& invocation,
                            collab::ActivityRecord::State state,
                            std::optional<std::string> code = std::nullopt,
                            std::optional<std::string> message = std::nullopt);

// The activity of a status the broker reported.
Status report_task_status(AgentSession& session, const collab::TaskEnvelope& envelope,
                          const Uuid& invocation_id, const TaskInvocation& invocation,
                          const collab::InvocationStatus& status);

}  // namespace quen::agent
