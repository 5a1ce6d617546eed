#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quen/base/error.h"
#include "quen/collab/events.h"
#include "quen/collab/messages.h"

namespace quen::collab {

// The first frame of every participant: who it is and where it lives.
struct Hello {
  Route route;
  std::string name;
  std::string kind;  // "agent", "room", "provider", ...
  // A secret the broker handed out, proving that this is the participant it expects (the
  // room's own agent); empty when there is none.
  std::string token = {};
  friend bool operator==(const Hello&, const Hello&) = default;
};

struct JoinRoute {
  Route route;
  friend bool operator==(const JoinRoute&, const JoinRoute&) = default;
};

struct LeaveRoute {
  Route route;
  friend bool operator==(const LeaveRoute&, const LeaveRoute&) = default;
};

// A room message for the sender's own route (no target) or for a named route.
struct SendRoomMessage {
  std::optional<Route> target;
  RoomMessage body;
  friend bool operator==(const SendRoomMessage&, const SendRoomMessage&) = default;
};

// Asks the broker to acknowledge once everything sent before it has been handled.
struct Barrier {
  uint64_t token = 0;
  friend bool operator==(const Barrier&, const Barrier&) = default;
};

// One frame from a participant to the broker.
using ClientFrame =
    std::variant<Hello, JoinRoute, LeaveRoute, SendRoomMessage, CatalogueRequest, PublishActions,
                 InvocationRequest, InvocationStatusRequest, InvocationCancelRequest,
                 InvocationReport, TaskSubmit, TaskCancel, TaskRunUpdate, TaskActionRequest,
                 TaskCancellationStatusRequest, Barrier>;

// Encoded frames are in the standard Cap'n Proto stream framing.
std::vector<uint8_t> encode_client_frame(const ClientFrame& frame);
Result<ClientFrame> decode_client_frame(std::span<const uint8_t> frame);

std::vector<uint8_t> encode_event(const CollabEvent& event);
Result<CollabEvent> decode_event(std::span<const uint8_t> frame);

}  // namespace quen::collab
