#include "quen/collab/peer.h"

namespace quen::collab::peer {
namespace {

// Waits for the first event of type T that `match` accepts; silence is an error naming `what`.
template <typename T, typename Match>
Result<T> answer(CollaborationManager& client, Duration timeout, const char* what, Match match) {
  auto found = client.wait_for(timeout, [&](const CollabEvent& event) {
    const T* body = event.get<T>();
    return body != nullptr && match(*body);
  });
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return fail("the broker did not answer the {}", what);
  return *(*found)->template get<T>();
}

}  // namespace

Status publish_actions(CollaborationManager& client, std::vector<ActionRecord> records) {
  return client.send(PublishActions{std::move(records)});
}

Status report_invocation(CollaborationManager& client, const Uuid& invocation,
                         const InvocationStatus& status) {
  const Message report = InvocationReport{invocation, status};
  return client.send(report);
}

Result<std::vector<ActionRecord>> fetch_catalogue(CollaborationManager& client,
                                                  uint64_t& request_number, Duration timeout) {
  std::vector<ActionRecord> records;
  std::optional<std::string> continuation;
  // Each start-over costs one request; a catalogue that never holds still is an error.
  for (int restarts = 0; restarts < 100;) {
    const uint64_t number = request_number++;
    if (auto sent = client.send(CatalogueRequest{number, continuation}); !sent) {
      return std::unexpected(std::move(sent.error()));
    }
    auto found = client.wait_for(timeout, [number](const CollabEvent& event) {
      if (const auto* page = event.get<CatalogueAnswer>()) return page->request_number == number;
      if (const auto* refusal = event.get<CatalogueRefusal>()) {
        return refusal->request_number == number;
      }
      return false;
    });
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return fail("the broker did not answer the catalogue request");
    if (const auto* refusal = (*found)->get<CatalogueRefusal>()) {
      return fail("the action host refused the catalogue: {}", refusal->error);
    }
    const auto& page = *(*found)->get<CatalogueAnswer>();
    if (page.start_over) {
      records.clear();
      continuation.reset();
      ++restarts;
      continue;
    }
    records.insert(records.end(), page.page.begin(), page.page.end());
    if (page.complete || !page.continuation) return records;
    continuation = page.continuation;
  }
  return fail("the catalogue kept changing while it was read");
}

Result<ActionHostAnswer> invoke(CollaborationManager& client, const InvocationRequest& request,
                                Duration timeout) {
  if (auto sent = client.send(request); !sent) return std::unexpected(std::move(sent.error()));
  return answer<ActionHostAnswer>(
      client, timeout, "invocation request",
      [&](const ActionHostAnswer& a) { return a.invocation == request.invocation; });
}

Result<InvocationStatus> invocation_status(CollaborationManager& client, const Uuid& invocation,
                                           Duration timeout) {
  if (auto sent = client.send(InvocationStatusRequest{invocation}); !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  auto found = answer<ActionHostAnswer>(
      client, timeout, "status request",
      [&](const ActionHostAnswer& a) { return a.invocation == invocation; });
  if (!found) return std::unexpected(std::move(found.error()));
  return found->status;
}

Result<uint64_t> submit_task(CollaborationManager& client, const TaskSubmit& task,
                             Duration timeout) {
  if (auto sent = client.send(task); !sent) return std::unexpected(std::move(sent.error()));
  auto found = answer<TaskSubmitted>(
      client, timeout, "task submission",
      [&](const TaskSubmitted& s) { return s.request_number == task.request_number; });
  if (!found) return std::unexpected(std::move(found.error()));
  if (found->refusal) return fail("the task center refused the task: {}", *found->refusal);
  return found->run_id;
}

Status cancel_task(CollaborationManager& client, uint64_t run_id, Duration timeout) {
  if (auto sent = client.send(TaskCancel{run_id}); !sent) return sent;
  auto receipt = client.begin_document_publication_barrier();
  if (!receipt) return std::unexpected(std::move(receipt.error()));
  return receipt->wait(timeout);
}

Result<std::optional<TaskReportEvent>> next_task_report(CollaborationManager& client,
                                                        uint64_t run_id, Duration timeout) {
  auto found = client.wait_for(timeout, [run_id](const CollabEvent& event) {
    const auto* report = event.get<TaskReportEvent>();
    return report != nullptr && report->run_id == run_id;
  });
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::optional<TaskReportEvent>{};
  return std::optional<TaskReportEvent>{*(*found)->get<TaskReportEvent>()};
}

}  // namespace quen::collab::peer
