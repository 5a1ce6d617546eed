#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quen/collab/events.h"
#include "quen/collab/route.h"

namespace quen::broker {

using ParticipantId = uint64_t;

// What the broker knows of one introduced participant.
struct Participant {
  ParticipantId id = 0;
  collab::Route route;
  std::string name;
  std::string kind;
  std::vector<collab::Route> joined;
  // Started by the broker itself (its connection was inherited, not accepted on the socket).
  bool launched = false;
};

// An event the broker owes one participant.
struct Outgoing {
  ParticipantId to = 0;
  collab::CollabEvent event;
};
using Outbox = std::vector<Outgoing>;

using ParticipantTable = std::map<ParticipantId, Participant>;

// Whether the participant hears a room message sent on `target`: its own route or one of its
// joined routes is exactly `target` or the room-wide route of the target's room.
bool hears(const Participant& participant, const collab::Route& target);

// Who hears a room message sent on `target`: every other participant whose own route or one
// of whose joined routes is exactly `target`, and every participant that joined the room-wide
// route of the target's room. Each recipient once, in id order. Nothing crosses rooms, since
// a route names its room.
std::vector<ParticipantId> recipients(const ParticipantTable& participants, ParticipantId sender,
                                      const collab::Route& target);

}  // namespace quen::broker
