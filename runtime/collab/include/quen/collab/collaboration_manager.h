#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quen/base/clock.h"
#include "quen/base/error.h"
#include "quen/base/uuid.h"
#include "quen/collab/events.h"
#include "quen/collab/frame_connection.h"
#include "quen/collab/messages.h"
#include "quen/collab/route.h"
#include "quen/collab/wire.h"

namespace quen::collab {

// The environment variable through which a launching session hands over a connected socket.
inline constexpr const char* kCollabFdVariable = "QUEN_SVC_COLLAB_FD";
// The token an agent started by hand proves itself with (the broker's own setting is
// QUEN_BROKER_AGENT_TOKEN).
inline constexpr const char* kAgentTokenVariable = "QUEN_AGENT_TOKEN";

// How long a send may wait for the socket, and how long a barrier waits for its acknowledgement.
inline constexpr Duration kSendTimeout = std::chrono::seconds(10);
inline constexpr Duration kBarrierTimeout = std::chrono::seconds(10);

// The descriptor named by QUEN_SVC_COLLAB_FD.
struct InheritedDescriptor {};
// A Unix stream socket the caller has already connected; the manager takes ownership.
struct ConnectedSocket {
  int fd = -1;
};
using Transport = std::variant<InheritedDescriptor, ConnectedSocket>;

// What a participant proves about itself when it introduces itself: a token the broker handed
// out to the participant it expects (the room's own agent, started by hand). Never logged.
struct SigningIdentity {
  std::string token;
};

class CollaborationManager;

// Returned by a barrier: waiting on it returns once the broker acknowledged every message this
// client sent before the barrier began.
class DocumentPublicationReceipt {
 public:
  // Fails with a publication error when the connection fails or the broker stays silent.
  Status wait(Duration timeout = kBarrierTimeout);

 private:
  friend class CollaborationManager;
  DocumentPublicationReceipt(CollaborationManager& manager, uint64_t token)
      : manager_(&manager), token_(token) {}
  CollaborationManager* manager_;
  uint64_t token_;
};

// A participant's connection to the broker, bound to its own route.
class CollaborationManager {
 public:
  static Result<std::unique_ptr<CollaborationManager>> for_route_from(
      Transport transport, std::string app, Uuid room, std::optional<std::string> record,
      std::string name, std::optional<SigningIdentity> signing, std::string kind);

  // Leaves the room: the connection is closed and the broker forgets this participant.
  ~CollaborationManager();
  CollaborationManager(const CollaborationManager&) = delete;
  CollaborationManager& operator=(const CollaborationManager&) = delete;

  const Route& route() const { return route_; }
  const std::string& name() const { return name_; }
  bool is_open() const { return connection_.is_open(); }

  Status join_route(const Route& route);
  Status leave_route(const Route& route);
  // Room messages go to this participant's own route; the other messages to the broker.
  Status send(const Message& message);
  // A room message for another route, delivered as if sent there.
  Status send_to_route(const Route& route, const RoomMessage& message);

  // Everything that has arrived, oldest first, without blocking. A failed connection gives one
  // error event and nothing after it.
  std::vector<CollabEvent> poll();

  // What a readiness wait watches for this client: its socket for reading, and for writing
  // while sent bytes are still waiting for room. Poll again once the wait returns.
  WatchedDescriptor readiness() const {
    return {connection_.fd(), true, connection_.is_open() && connection_.pending_output() > 0};
  }

  // Waits up to `timeout` for the first event that `match` accepts and returns it; every other
  // event stays queued for `poll` in arrival order. An error event is returned as an error.
  Result<std::optional<CollabEvent>> wait_for(Duration timeout,
                                              const std::function<bool(const CollabEvent&)>& match);

  Result<DocumentPublicationReceipt> begin_document_publication_barrier();

  // Closes the connection now (the destructor does the same).
  void leave();

 private:
  friend class DocumentPublicationReceipt;
  CollaborationManager(int fd, Route route, std::string name)
      : connection_(fd), route_(std::move(route)), name_(std::move(name)) {}

  Status send_frame(const ClientFrame& frame);
  // Reads what is available into the held queue; waits up to `timeout` for something first.
  void read_into_held(Duration timeout);

  FrameConnection connection_;
  Route route_;
  std::string name_;
  std::deque<CollabEvent> held_;
  bool error_reported_ = false;
  uint64_t next_barrier_token_ = 1;
};

// Opens the descriptor named by QUEN_SVC_COLLAB_FD, checking that it is a usable stream socket.
Result<int> inherited_collab_descriptor();

// Connects a Unix stream socket to `path`; the system's error on failure.
Result<int> connect_unix_socket(const std::string& path);

}  // namespace quen::collab
