#pragma once

#include <optional>
#include <string>

#include "quen/agent/agent_session.h"
#include "quen/base/clock.h"
#include "quen/base/error.h"
#include "quen/collab/messages.h"

namespace quen::agent {

// How long the broker has to say whether a task was cancelled.
inline constexpr Duration kCancellationAnswerTimeout = std::chrono::seconds(5);
// How long an admitted task action may take to reach a terminal state.
inline constexpr Duration kTaskActionDeadline = std::chrono::seconds(30);
// The pause before each status poll of a running task action.
inline constexpr Duration kTaskStatusPollInterval = std::chrono::milliseconds(50);

// The texts a run reports.
inline constexpr char kReviewingCatalogue[] = "Reviewing the permission-filtered action catalogue";
inline constexpr char kCancelledBeforePlanning[] = "Cancelled before planning";
inline constexpr char kCancelledBeforeNextAction[] = "Cancelled before the next action";
inline constexpr char kCancelledDuringAction[] = "Cancelled while an action was running";
inline constexpr char kNothingPlanned[] = "No permitted live action can complete this task";
inline constexpr char kNoActionAnswer[] = "the broker did not answer the task action request";
inline constexpr char kDeadlinePassed[] =
    "Task action did not reach a terminal state before its deadline";

// Carries one validated run from `RunStarted` to its final report. An error ends task-run mode:
// the connection failed, or the broker stopped answering about the run or its actions.
Status process_task_run(AgentSession& session, const collab::TaskEnvelope& envelope);

// Sends one report of the run, with its lease and run id.
Status send_task_report(AgentSession& session, const collab::TaskEnvelope& envelope,
                        collab::TaskReport::State state, std::string text = {});

// Asks the broker whether the run's task was cancelled.
Result<bool> task_cancelled(AgentSession& session, const collab::TaskEnvelope& envelope);

}  // namespace quen::agent
