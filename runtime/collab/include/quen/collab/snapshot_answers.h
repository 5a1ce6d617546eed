#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quen/base/clock.h"
#include "quen/collab/route.h"

namespace quen::collab {

// Who has been sent the whole document at which state. A peer is sent a state at most once
// per `repeat_after`: a flood of requests costs a snapshot now and then, not one each. A peer
// that asks again within that time is not forgotten (it may have lost its copy, or be reading
// the document anew): it is owed one answer when the time is up.
class SnapshotAnswers {
 public:
  struct Peer {
    Route route;
    std::string name;
  };

  explicit SnapshotAnswers(Duration repeat_after = std::chrono::milliseconds(500))
      : repeat_after_(repeat_after) {}

  // Whether the peer asking for the document at `state` (any text that differs when the
  // document differs, such as its heads) is to be sent it now; if not, it is owed it later.
  bool admit(const Route& route, std::string_view name, std::string_view state, Instant now);

  // The peers owed an answer whose time has come, at `state`; each is recorded as sent.
  std::vector<Peer> take_due(std::string_view state, Instant now);
  // When the next owed answer comes due; none when nobody is owed one.
  std::optional<Instant> next_due() const;

 private:
  struct Entry {
    Peer peer;
    std::optional<Instant> sent;  // when it was last sent the current state
    bool owed = false;
  };
  void note_state(std::string_view state);

  // Only peers that keep connecting under new names could grow this; stale entries go first.
  static constexpr std::size_t kMaxRemembered = 4096;

  Duration repeat_after_;
  std::string state_;
  std::map<std::pair<std::string, std::string>, Entry> peers_;
};

}  // namespace quen::collab
