#pragma once

#include <cstddef>
#include <optional>

#include "quen/actions/door.h"
#include "quen/agent/agent_session.h"
#include "quen/agent/planning/content_binding.h"
#include "quen/agent/planning/task_admission.h"
#include "quen/collab/messages.h"

namespace quen::agent {

// Where one invocation of a run stands in it, and what the run carries from one to the next.
struct TaskActionSlot {
  size_t number = 1;  // counts from 1
  size_t count = 1;   // actions planned for the run
  // What the previous completed invocation of this run left behind.
  std::optional<actions::Outcome>* previous = nullptr;
};

// Runs one planned invocation through the broker and follows it to a terminal state. None when
// it completed (its outcome becomes the previous one); otherwise the final report that ends the
// run. An error ends task-run mode.
Result<std::optional<collab::TaskReport>> execute_task_action(AgentSession& session,
                                                              const collab::TaskEnvelope& envelope,
                                                              const TaskInvocation& invocation,
                                                              TaskActionSlot slot);

}  // namespace quen::agent
