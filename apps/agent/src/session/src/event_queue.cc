#include "quen/agent/event_queue.h"

namespace quen::agent {

void EventQueue::append(std::vector<collab::CollabEvent> events) {
  for (auto& event : events) events_.push_back(std::move(event));
}

std::optional<collab::CollabEvent> EventQueue::pop_front() {
  if (events_.empty()) return std::nullopt;
  collab::CollabEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void EventQueue::put_back_at_head(std::vector<collab::CollabEvent> events) {
  events_.insert(events_.begin(), std::make_move_iterator(events.begin()),
                 std::make_move_iterator(events.end()));
}

}  // namespace quen::agent
