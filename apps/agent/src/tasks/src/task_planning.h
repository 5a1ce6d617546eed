#pragma once

#include <expected>
#include <string>
#include <vector>

#include "quen/agent/agent_session.h"
#include "quen/agent/planning/catalogue.h"
#include "quen/agent/planning/task_admission.h"
#include "quen/collab/messages.h"

namespace quen::agent {

// The invocations that carry out a task, or the text the run fails with: the model's plan when
// the task asks for model planning and a model answers, otherwise the one action the task's
// words pick.
std::expected<std::vector<TaskInvocation>, std::string> plan_task(
    AgentSession& session, const collab::TaskEnvelope& envelope, const ActionCatalogue& catalogue);

}  // namespace quen::agent
