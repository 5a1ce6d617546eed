#pragma once

#include <optional>
#include <string>

#include "quen/base/uuid.h"

namespace quen::collab {

// Where a participant lives: an application id, an optional record and a room. The broker
// delivers a message to the participants whose route matches on all three.
struct Route {
  std::string app;
  std::optional<std::string> record;
  Uuid room;

  // The route that hears every application of a room: empty application id, no record.
  static Route room_wide(const Uuid& room) { return Route{"", std::nullopt, room}; }
  bool is_room_wide() const { return app.empty() && !record; }

  friend bool operator==(const Route&, const Route&) = default;
};

// "app=\"x\" record=\"y\" room=..." for logs.
std::string describe(const Route& route);

}  // namespace quen::collab
