#pragma once
// A session on one end of a socketpair with the test playing the broker, shared by the session's
// tests and document mode's.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "quen/agent/agent_session.h"
#include "quen/collab/wire.h"

namespace quen::agent {

using namespace std::chrono_literals;

inline const Uuid kRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
inline const collab::Route kPeer{"so.quen.word-processor", std::nullopt, kRoom};

inline SessionConfig config() {
  SessionConfig c;
  c.app = "so.quen.word-processor";
  c.name = "Claude";
  c.room = kRoom;
  c.await_document = 1500ms;
  return c;
}

// A session on one end of a socketpair; the test plays the broker on the other end with a
// manual clock, so nothing here sleeps for real.
struct SessionFixture : ::testing::Test {
  SessionFixture() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    broker = std::make_unique<collab::FrameConnection>(fds[1]);
    auto manager = collab::CollaborationManager::for_route_from(
        collab::ConnectedSocket{fds[0]}, "so.quen.word-processor", kRoom, std::nullopt, "Claude",
        std::nullopt, "agent");
    session = AgentSession::over(config(), std::move(*manager), clock);
  }

  void deliver(const collab::CollabEvent& event) {
    broker->queue(collab::encode_event(event));
    ASSERT_TRUE(broker->flush_all(2s).has_value());
    // Let the bytes cross the socket before the session polls.
    ::usleep(2000);
  }

  std::vector<collab::ClientFrame> sent() {
    ::usleep(2000);
    std::vector<collab::ClientFrame> frames;
    for (auto& bytes : broker->receive().frames)
      frames.push_back(*collab::decode_client_frame(bytes));
    return frames;
  }

  static collab::CollabEvent changes(uint8_t tag) {
    return collab::RoomDelivery{kPeer, "room",
                                collab::DocumentState{collab::DocumentState::Kind::Changes, {tag}}};
  }
  static collab::CollabEvent refusal(uint64_t number) {
    return collab::CatalogueRefusal{number, "no"};
  }

  ManualClock clock;
  std::unique_ptr<collab::FrameConnection> broker;
  std::unique_ptr<AgentSession> session;
};

}  // namespace quen::agent
