#include "participants.h"

#include <algorithm>

namespace quen::broker {

std::vector<ParticipantId> recipients(const ParticipantTable& participants, ParticipantId sender,
                                      const collab::Route& target) {
  const collab::Route room_wide = collab::Route::room_wide(target.room);
  std::vector<ParticipantId> out;
  for (const auto& [id, participant] : participants) {
    if (id == sender) continue;
    const bool hears = participant.route == target || participant.route == room_wide ||
                       std::ranges::any_of(participant.joined, [&](const collab::Route& joined) {
                         return joined == target || joined == room_wide;
                       });
    if (hears) out.push_back(id);
  }
  return out;
}

}  // namespace quen::broker
