// One planned action of a task run: admitted by the broker, performed by its provider, followed
// here until it ends, with the task's cancellation checked before and while it runs.
#include "task_action.h"

#include <fmt/format.h>

#include "quen/actions/outcome.h"
#include "quen/agent/planning/content_binding.h"
#include "quen/agent/tasks/task_run.h"
#include "task_activity.h"

namespace quen::agent {
namespace {

using Report = collab::TaskReport;
using RunEnd = Result<std::optional<Report>>;

RunEnd ends_with(Report::State state, std::string text) { return Report{state, std::move(text)}; }

// Waits for the action host's answer about one invocation.
Result<std::optional<collab::ActionHostAnswer>> await_host_answer(AgentSession& session,
                                                                  const Uuid& invocation_id) {
  auto found = session.wait_for_answer(
      session.clock().now() + kBrokerAnswerTimeout, [&](const collab::CollabEvent& event) {
        const auto* answer = event.get<collab::ActionHostAnswer>();
        return answer != nullptr && answer->invocation == invocation_id;
      });
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::optional<collab::ActionHostAnswer>{};
  return *(*found)->get<collab::ActionHostAnswer>();
}

// The current status of an admitted invocation; errors end task-run mode.
Result<collab::InvocationStatus> poll_status(AgentSession& session, const Uuid& invocation_id) {
  if (auto sent = session.collab().send(collab::InvocationStatusRequest{invocation_id}); !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  auto answer = await_host_answer(session, invocation_id);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!*answer) return fail("the action host did not answer");
  if ((*answer)->refusal ||
      std::holds_alternative<collab::InvocationStatus::Unknown>((*answer)->status.state)) {
    return fail("the action host no longer knows that invocation");
  }
  return (*answer)->status;
}

// Sends the task action request and waits for the broker's answer to it.
Result<std::optional<collab::TaskActionAnswer>> request_task_action(
    AgentSession& session, const collab::TaskEnvelope& envelope, const TaskInvocation& invocation,
    const Uuid& invocation_id, const Json& arguments) {
  const uint64_t number = session.next_request_number();
  if (auto sent = session.collab().send(collab::TaskActionRequest{
          number, invocation_id, envelope.run_id, envelope.lease, invocation.resource_id,
          invocation.action_name, to_json_text(arguments), invocation.provider});
      !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  auto found = session.wait_for_answer(
      session.clock().now() + kBrokerAnswerTimeout, [number](const collab::CollabEvent& event) {
        const auto* answer = event.get<collab::TaskActionAnswer>();
        return answer != nullptr && answer->request_number == number;
      });
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::optional<collab::TaskActionAnswer>{};
  return *(*found)->get<collab::TaskActionAnswer>();
}

}  // namespace

RunEnd execute_task_action(AgentSession& session, const collab::TaskEnvelope& envelope,
                           const TaskInvocation& invocation, TaskActionSlot slot) {
  using S = collab::InvocationStatus;
  auto cancelled = task_cancelled(session, envelope);
  if (!cancelled) return std::unexpected(std::move(cancelled.error()));
  if (*cancelled) return ends_with(Report::State::Cancelled, kCancelledBeforeNextAction);

  const actions::Outcome* previous =
      slot.previous != nullptr && *slot.previous ? &**slot.previous : nullptr;
  auto arguments =
      bind_produced_content(invocation.consumes_content, invocation.arguments, previous);
  if (!arguments) return ends_with(Report::State::Failed, std::move(arguments.error()));

  if (auto sent = send_task_report(
          session, envelope, Report::State::Progress,
          fmt::format("Running {}/{} \u00b7 {}", slot.number, slot.count, invocation.action_label));
      !sent) {
    return std::unexpected(std::move(sent.error()));
  }

  const Uuid invocation_id = Uuid::v4();
  auto answer = request_task_action(session, envelope, invocation, invocation_id, *arguments);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!*answer) return ends_with(Report::State::Failed, kNoActionAnswer);
  if (!(*answer)->admitted) {
    // A refusal without a message is how the broker says the task was cancelled meanwhile.
    if ((*answer)->message) return ends_with(Report::State::Failed, *(*answer)->message);
    return ends_with(Report::State::Cancelled, kCancelledDuringAction);
  }

  const auto report_status = [&](const S& status) {
    return report_task_status(session, envelope, invocation_id, invocation, status);
  };
  S status = (*answer)->status;
  if (auto sent = report_status(status); !sent) return std::unexpected(std::move(sent.error()));
  const Instant deadline = session.clock().now() + kTaskActionDeadline;
  while (!status.is_terminal()) {
    if (session.clock().now() >= deadline) {
      if (auto sent = report_task_activity(session, envelope, invocation_id, invocation,
                                           collab::ActivityRecord::State::Failed, "timeout",
                                           kDeadlinePassed);
          !sent) {
        return std::unexpected(std::move(sent.error()));
      }
      return ends_with(Report::State::Failed, kDeadlinePassed);
    }
    auto cancelled_now = task_cancelled(session, envelope);
    if (!cancelled_now) return std::unexpected(std::move(cancelled_now.error()));
    if (*cancelled_now) {
      if (auto sent = session.collab().send(collab::InvocationCancelRequest{invocation_id});
          !sent) {
        return std::unexpected(std::move(sent.error()));
      }
      // The answer only tells how far the cancellation got; the run ends either way.
      if (auto host = await_host_answer(session, invocation_id); !host) {
        return std::unexpected(std::move(host.error()));
      }
      if (auto sent = report_task_activity(session, envelope, invocation_id, invocation,
                                           collab::ActivityRecord::State::Cancelled, std::nullopt,
                                           "Cancelled from Task Center");
          !sent) {
        return std::unexpected(std::move(sent.error()));
      }
      return ends_with(Report::State::Cancelled, kCancelledDuringAction);
    }
    session.clock().sleep_for(kTaskStatusPollInterval);
    auto polled = poll_status(session, invocation_id);
    if (!polled) return std::unexpected(std::move(polled.error()));
    if (*polled != status) {
      if (auto sent = report_status(*polled); !sent) {
        return std::unexpected(std::move(sent.error()));
      }
    }
    status = std::move(*polled);
  }

  if (const auto* done = std::get_if<S::Completed>(&status.state)) {
    if (slot.previous != nullptr) *slot.previous = outcome_from_output(done->output);
    return std::optional<Report>{};
  }
  if (const auto* failed = std::get_if<S::Failed>(&status.state)) {
    return ends_with(Report::State::Failed, failed->message);
  }
  return ends_with(Report::State::Cancelled, kCancelledDuringAction);
}

}  // namespace quen::agent
