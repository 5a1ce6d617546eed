// Task-run mode: the agent edits nothing itself and only serves the runs the broker leases to it.
#include "quen/agent/task_mode.h"

#include "quen/agent/run/session_handler.h"
#include "quen/agent/tasks/envelope.h"
#include "quen/agent/tasks/task_run.h"

namespace quen::agent {
namespace {

// How long one wait for the next event lasts before the loop looks again.
constexpr Duration kTaskWaitSlice = std::chrono::milliseconds(100);

// Refuses a run whose envelope cannot be trusted; true when it was refused.
Result<bool> refuse_if_malformed(AgentSession& session, const collab::TaskEnvelope& envelope) {
  auto problem = envelope_problem(envelope);
  if (!problem) return false;
  session.log().warn("refused malformed task run",
                     {{"run_id", envelope.run_id}, {"message", *problem}});
  if (auto sent = send_task_report(session, envelope, collab::TaskReport::State::Failed, *problem);
      !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  return true;
}

}  // namespace

Status run_task_mode(AgentSession& session, const SessionConfig& config) {
  // The replicas follow the room in this mode too: every wait applies the documents' changes.
  session.set_document_handler(std::make_unique<replicas::ReplicaDocumentHandler>(
      replicas::ReplicaDocumentHandler::identity_of(config)));
  session.log().info("waiting for broker-addressed task runs", {{"agent", config.name}});
  while (true) {
    auto event = session.next_event(kTaskWaitSlice);
    if (!event) return std::unexpected(std::move(event.error()));
    if (!*event) continue;
    // Between runs the replicas stay current; document requests and stray answers are dropped.
    if ((*event)->is_document_mutation()) {
      if (auto applied = session.apply_document_event(**event); !applied) {
        return std::unexpected(std::move(applied.error()));
      }
      continue;
    }
    const auto* run = (*event)->get<collab::TaskRunEvent>();
    if (run == nullptr) continue;
    auto refused = refuse_if_malformed(session, run->envelope);
    if (!refused) return std::unexpected(std::move(refused.error()));
    if (*refused) continue;
    if (auto processed = process_task_run(session, run->envelope); !processed) return processed;
  }
}

}  // namespace quen::agent
