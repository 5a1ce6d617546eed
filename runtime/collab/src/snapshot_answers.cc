#include "quen/collab/snapshot_answers.h"

#include <iterator>

namespace quen::collab {

bool SnapshotAnswers::admit(const Route& peer, std::string_view name, std::string_view state,
                            Instant now) {
  if (state != state_) {
    // Everyone who asks about a new state is owed it, whatever they were sent before.
    state_.assign(state);
    sent_.clear();
  }
  auto key = std::pair{describe(peer), std::string(name)};
  if (auto found = sent_.find(key); found != sent_.end()) {
    if (now - found->second < repeat_after_) return false;
    found->second = now;
    return true;
  }
  if (sent_.size() >= kMaxRemembered) {
    std::erase_if(sent_, [&](const auto& entry) { return now - entry.second >= repeat_after_; });
    // Forgetting a peer only means it may be sent the same state once more.
    if (sent_.size() >= kMaxRemembered) sent_.erase(sent_.begin());
  }
  sent_.emplace(std::move(key), now);
  return true;
}

}  // namespace quen::collab
