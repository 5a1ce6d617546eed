#include "quen/collab/snapshot_answers.h"

namespace quen::collab {

void SnapshotAnswers::note_state(std::string_view state) {
  if (state == state_) return;
  // Everyone is owed a new state, whatever they were sent before.
  state_.assign(state);
  for (auto& [key, entry] : peers_) entry.sent.reset();
}

bool SnapshotAnswers::admit(const Route& route, std::string_view name, std::string_view state,
                            Instant now) {
  note_state(state);
  auto key = std::pair{describe(route), std::string(name)};
  auto found = peers_.find(key);
  if (found == peers_.end()) {
    if (peers_.size() >= kMaxRemembered) {
      std::erase_if(peers_, [&](const auto& item) {
        const auto& entry = item.second;
        return !entry.owed && (!entry.sent || now - *entry.sent >= repeat_after_);
      });
      // Forgetting a peer only means it may be sent the same state once more.
      if (peers_.size() >= kMaxRemembered) peers_.erase(peers_.begin());
    }
    found = peers_.emplace(std::move(key), Entry{Peer{route, std::string(name)}, {}, false}).first;
  }
  Entry& entry = found->second;
  if (!entry.sent || now - *entry.sent >= repeat_after_) {
    entry.sent = now;
    entry.owed = false;
    return true;
  }
  entry.owed = true;
  return false;
}

std::vector<SnapshotAnswers::Peer> SnapshotAnswers::take_due(std::string_view state, Instant now) {
  note_state(state);
  std::vector<Peer> due;
  for (auto& [key, entry] : peers_) {
    if (!entry.owed || (entry.sent && now - *entry.sent < repeat_after_)) continue;
    entry.owed = false;
    entry.sent = now;
    due.push_back(entry.peer);
  }
  return due;
}

std::optional<Instant> SnapshotAnswers::next_due() const {
  std::optional<Instant> next;
  for (const auto& [key, entry] : peers_) {
    if (!entry.owed) continue;
    const Instant due = entry.sent ? *entry.sent + repeat_after_ : Instant{};
    if (!next || due < *next) next = due;
  }
  return next;
}

}  // namespace quen::collab
