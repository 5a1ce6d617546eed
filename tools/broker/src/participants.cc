#include "participants.h"

#include <algorithm>

namespace quen::broker {

bool hears(const Participant& participant, const collab::Route& target) {
  const auto matches = [&](const collab::Route& route) {
    return route == target || (route.is_room_wide() && route.room == target.room);
  };
  return matches(participant.route) || std::ranges::any_of(participant.joined, matches);
}

std::vector<ParticipantId> recipients(const ParticipantTable& participants, ParticipantId sender,
                                      const collab::Route& target) {
  std::vector<ParticipantId> out;
  for (const auto& [id, participant] : participants) {
    if (id != sender && hears(participant, target)) out.push_back(id);
  }
  return out;
}

}  // namespace quen::broker
