// What a run tells the broker, and what it asks it about the run itself.
#include "quen/agent/tasks/task_run.h"

namespace quen::agent {

Status send_task_report(AgentSession& session, const collab::TaskEnvelope& envelope,
                        collab::TaskReport::State state, std::string text) {
  return session.collab().send(
      collab::TaskRunUpdate{envelope.run_id, envelope.lease, {state, std::move(text)}});
}

Result<bool> task_cancelled(AgentSession& session, const collab::TaskEnvelope& envelope) {
  const uint64_t number = session.next_request_number();
  if (auto sent = session.collab().send(
          collab::TaskCancellationStatusRequest{number, envelope.run_id, envelope.lease});
      !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  auto answer = session.wait_for_answer(
      session.clock().now() + kCancellationAnswerTimeout, [number](const collab::CollabEvent& e) {
        const auto* status = e.get<collab::TaskCancellationStatusAnswer>();
        return status != nullptr && status->request_number == number;
      });
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!*answer) return fail("the broker did not answer task cancellation status");
  const auto& status = *(*answer)->get<collab::TaskCancellationStatusAnswer>();
  if (status.error) return fail("{}", *status.error);
  return status.cancelled;
}

}  // namespace quen::agent
