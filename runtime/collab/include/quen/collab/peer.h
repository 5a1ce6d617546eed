#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quen/base/clock.h"
#include "quen/base/error.h"
#include "quen/collab/collaboration_manager.h"

// Conveniences for the other participants of a room (the room host, providers, task submitters
// and tests): each is one message, or one message and the wait for its answer. Events that are
// not the awaited answer stay queued for `poll`.
namespace quen::collab::peer {

// Replaces everything this participant published before with `records`.
Status publish_actions(CollaborationManager& client, std::vector<ActionRecord> records);

// A provider's report on an invocation the broker asked it to perform.
Status report_invocation(CollaborationManager& client, const Uuid& invocation,
                         const InvocationStatus& status);

// The whole catalogue of the room, paging with continuations and starting over when the
// catalogue changes between pages. `request_number` is advanced for every page asked for.
Result<std::vector<ActionRecord>> fetch_catalogue(CollaborationManager& client,
                                                  uint64_t& request_number,
                                                  Duration timeout = kBarrierTimeout);

// Asks a provider to perform an action; the broker's first answer (a refusal, or the status).
Result<ActionHostAnswer> invoke(CollaborationManager& client, const InvocationRequest& request,
                                Duration timeout = kBarrierTimeout);

// The current status of an invocation this participant made.
Result<InvocationStatus> invocation_status(CollaborationManager& client, const Uuid& invocation,
                                           Duration timeout = kBarrierTimeout);

// Submits a task; its run id, or the task center's refusal as an error.
Result<uint64_t> submit_task(CollaborationManager& client, const TaskSubmit& task,
                             Duration timeout = kBarrierTimeout);

// Cancels a task this participant submitted; returns once the broker has handled it.
Status cancel_task(CollaborationManager& client, uint64_t run_id,
                   Duration timeout = kBarrierTimeout);

// The next report of a run this participant submitted, none when `timeout` passes first.
Result<std::optional<TaskReportEvent>> next_task_report(CollaborationManager& client,
                                                        uint64_t run_id, Duration timeout);

}  // namespace quen::collab::peer
