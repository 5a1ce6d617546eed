#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "quen/collab/events.h"

namespace quen::agent {

// The session's events in arrival order. Waits that look for one answer take events out and
// put the rest back at the head, so later readers still see everything in the order it came.
class EventQueue {
 public:
  void push_back(collab::CollabEvent event) { events_.push_back(std::move(event)); }
  void append(std::vector<collab::CollabEvent> events);
  std::optional<collab::CollabEvent> pop_front();
  // Puts `events` (oldest first) back ahead of everything still queued, keeping their order.
  void put_back_at_head(std::vector<collab::CollabEvent> events);

  bool empty() const { return events_.empty(); }
  size_t size() const { return events_.size(); }

 private:
  std::deque<collab::CollabEvent> events_;
};

}  // namespace quen::agent
