// The one event pump every wait of the agent goes through.
#include <span>

#include "quen/agent/agent_session.h"

namespace quen::agent {

Result<std::optional<collab::CollabEvent>> AgentSession::next_event(Duration timeout) {
  const Instant deadline = clock_.now() + timeout;
  while (true) {
    queue_.append(manager_->poll());
    if (auto event = queue_.pop_front()) {
      if (const auto* error = event->get<collab::ErrorEvent>()) return fail("{}", error->message);
      return event;
    }
    const Instant now = clock_.now();
    if (now >= deadline) return std::optional<collab::CollabEvent>{};
    // Sleeps until the broker sends something (or the socket takes our pending bytes) or the
    // deadline passes: an idle agent wakes once per wait, not every few milliseconds.
    const WatchedDescriptor socket = manager_->readiness();
    clock_.wait_ready(std::span(&socket, 1), deadline - now);
  }
}

Result<std::optional<collab::CollabEvent>> AgentSession::wait_for_answer(
    Instant deadline, const std::function<bool(const collab::CollabEvent&)>& is_answer) {
  std::vector<collab::CollabEvent> set_aside;
  std::optional<collab::CollabEvent> answer;
  Status failure;
  while (!answer && failure) {
    const Instant now = clock_.now();
    if (now >= deadline) break;
    auto event = next_event(deadline - now);
    if (!event) {
      failure = std::unexpected(std::move(event.error()));
    } else if (!*event) {
      break;
    } else if (is_answer(**event)) {
      answer = std::move(**event);
    } else if ((*event)->is_document_mutation()) {
      if (auto applied = apply_document_event(**event); !applied) {
        failure = std::unexpected(std::move(applied.error()));
      }
    } else {
      set_aside.push_back(std::move(**event));
    }
  }
  queue_.put_back_at_head(std::move(set_aside));
  if (!failure) return std::unexpected(std::move(failure.error()));
  return answer;
}

}  // namespace quen::agent
