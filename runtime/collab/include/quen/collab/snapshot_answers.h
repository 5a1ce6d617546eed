#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "quen/base/clock.h"
#include "quen/collab/route.h"

namespace quen::collab {

// Who has been sent the whole document at which state. A peer that asks again for a state it
// was just sent gets nothing more, so that a flood of requests costs one snapshot rather than
// one each. A peer can lose what it was sent (it restarted under the same name while nobody
// edited), so the same state goes to it again once `repeat_after` has passed since the last.
class SnapshotAnswers {
 public:
  explicit SnapshotAnswers(Duration repeat_after = std::chrono::seconds(2))
      : repeat_after_(repeat_after) {}

  // Whether the peer (its route and name) is to be sent the snapshot of `state` (any text that
  // differs when the document differs, such as its heads) now; if so, that is recorded.
  bool admit(const Route& peer, std::string_view name, std::string_view state, Instant now);

 private:
  // The peers remembered are those that asked since the state last changed; only peers that
  // keep connecting under new names could grow this, and stale entries go first.
  static constexpr std::size_t kMaxRemembered = 4096;

  Duration repeat_after_;
  std::string state_;
  std::map<std::pair<std::string, std::string>, Instant> sent_;
};

}  // namespace quen::collab
