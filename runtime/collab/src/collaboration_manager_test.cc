#include "quen/collab/collaboration_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace quen::collab {
namespace {

using namespace std::chrono_literals;

const Uuid kRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");

// The broker's end of a socketpair, driven by hand.
struct FakeBroker {
  FakeBroker() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    client_fd = fds[0];
    broker = std::make_unique<FrameConnection>(fds[1]);
  }
  std::vector<ClientFrame> frames(Duration wait = 2s) {
    std::vector<ClientFrame> out;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (out.empty() && std::chrono::steady_clock::now() < deadline) {
      for (auto& frame : broker->receive().frames) out.push_back(*decode_client_frame(frame));
      if (out.empty()) ::usleep(2000);
    }
    return out;
  }
  void deliver(const CollabEvent& event) {
    broker->queue(encode_event(event));
    ASSERT_TRUE(broker->flush_all(2s).has_value());
  }
  int client_fd = -1;
  std::unique_ptr<FrameConnection> broker;
};

std::unique_ptr<CollaborationManager> connect(FakeBroker& fake) {
  auto manager = CollaborationManager::for_route_from(ConnectedSocket{fake.client_fd},
                                                      "so.quen.word-processor", kRoom, std::nullopt,
                                                      "Claude", std::nullopt, "agent");
  EXPECT_TRUE(manager.has_value());
  return std::move(*manager);
}

class InheritedDescriptorTest : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv(kCollabFdVariable); }
  Result<std::unique_ptr<CollaborationManager>> open() {
    return CollaborationManager::for_route_from(InheritedDescriptor{}, "app", kRoom, std::nullopt,
                                                "Claude", std::nullopt, "agent");
  }
};

TEST_F(InheritedDescriptorTest, UnusableDescriptorsAreClearErrors) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const std::string pipe_fd = std::to_string(pipe_fds[0]);
  struct Case {
    std::optional<std::string> value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "QUEN_SVC_COLLAB_FD is not set"},
      {"", "is not a descriptor number: \"\""},
      {"seven", "is not a descriptor number: \"seven\""},
      {"12x", "is not a descriptor number: \"12x\""},
      {"-3", "is not a descriptor number"},
      {"987", "descriptor 987 from QUEN_SVC_COLLAB_FD is not open"},
      {pipe_fd, "is not a socket"},
  };
  for (const auto& c : cases) {
    if (c.value) {
      ::setenv(kCollabFdVariable, c.value->c_str(), 1);
    } else {
      ::unsetenv(kCollabFdVariable);
    }
    auto result = open();
    ASSERT_FALSE(result.has_value()) << c.expected;
    EXPECT_NE(result.error().message().find(c.expected), std::string::npos)
        << result.error().message();
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST_F(InheritedDescriptorTest, ConnectedSocketIsUsedAndIntroducesTheParticipant) {
  FakeBroker fake;
  ::setenv(kCollabFdVariable, std::to_string(fake.client_fd).c_str(), 1);
  auto manager = open();
  ASSERT_TRUE(manager.has_value()) << manager.error().message();
  auto frames = fake.frames();
  ASSERT_EQ(frames.size(), 1u);
  const auto& hello = std::get<Hello>(frames[0]);
  EXPECT_EQ(hello.route, (Route{"app", std::nullopt, kRoom}));
  EXPECT_EQ(hello.name, "Claude");
  EXPECT_EQ(hello.kind, "agent");
  // The descriptor is not handed on to programs the agent might start.
  EXPECT_TRUE(::fcntl(fake.client_fd, F_GETFD) & FD_CLOEXEC);
}

TEST(CollaborationManager, SendsGoToTheOwnRouteOrTheNamedOne) {
  FakeBroker fake;
  auto manager = connect(fake);
  fake.frames();  // hello
  const Route chat{"so.quen.chat", std::nullopt, kRoom};
  ASSERT_TRUE(manager->send(DocumentRequest{}).has_value());
  ASSERT_TRUE(manager->send_to_route(chat, DocumentState{DocumentState::Kind::Changes, {1}}));
  ASSERT_TRUE(manager->send(CatalogueRequest{1, std::nullopt}).has_value());
  std::vector<ClientFrame> frames;
  while (frames.size() < 3) {
    auto more = fake.frames();
    ASSERT_FALSE(more.empty());
    frames.insert(frames.end(), more.begin(), more.end());
  }
  EXPECT_EQ(std::get<SendRoomMessage>(frames[0]).target, std::nullopt);
  EXPECT_EQ(std::get<SendRoomMessage>(frames[1]).target, chat);
  EXPECT_TRUE(std::holds_alternative<CatalogueRequest>(frames[2]));
}

TEST(CollaborationManager, PollNeverBlocksAndReportsAClosedConnectionOnce) {
  FakeBroker fake;
  auto manager = connect(fake);
  EXPECT_TRUE(manager->poll().empty());
  fake.deliver(CatalogueRefusal{1, "no"});
  fake.broker->close();
  std::vector<CollabEvent> events;
  for (int i = 0; i < 200 && events.size() < 2; ++i) {
    auto more = manager->poll();
    events.insert(events.end(), more.begin(), more.end());
    ::usleep(5000);
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].get<CatalogueRefusal>());
  ASSERT_TRUE(events[1].is_error());
  EXPECT_NE(events[1].get<ErrorEvent>()->message.find("closed"), std::string::npos);
  EXPECT_TRUE(manager->poll().empty());
  EXPECT_FALSE(manager->send(DocumentRequest{}).has_value());
}

TEST(CollaborationManager, GarbageFromTheBrokerClosesTheConnectionWithAReason) {
  FakeBroker fake;
  auto manager = connect(fake);
  const std::vector<uint8_t> oversized = {0, 0, 0, 0, 0, 0, 0, 0x10};  // one 1 GiB segment
  ASSERT_EQ(::write(fake.broker->fd(), oversized.data(), oversized.size()), 8);
  std::vector<CollabEvent> events;
  for (int i = 0; i < 200 && events.empty(); ++i) {
    events = manager->poll();
    ::usleep(5000);
  }
  ASSERT_EQ(events.size(), 1u);
  ASSERT_TRUE(events[0].is_error());
  EXPECT_NE(events[0].get<ErrorEvent>()->message.find("exceeds the limit"), std::string::npos);
  EXPECT_FALSE(manager->is_open());
}

TEST(CollaborationManager, BarrierWaitsForItsOwnAcknowledgementAndKeepsOtherEvents) {
  FakeBroker fake;
  auto manager = connect(fake);
  fake.frames();  // hello
  auto receipt = manager->begin_document_publication_barrier();
  ASSERT_TRUE(receipt.has_value());
  auto frames = fake.frames();
  ASSERT_EQ(frames.size(), 1u);
  const uint64_t token = std::get<Barrier>(frames[0]).token;
  fake.deliver(BarrierAck{token + 100});  // someone else's
  fake.deliver(CatalogueRefusal{1, "later"});
  fake.deliver(BarrierAck{token});
  ASSERT_TRUE(receipt->wait(5s).has_value());
  auto rest = manager->poll();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_TRUE(rest[0].get<BarrierAck>());
  EXPECT_TRUE(rest[1].get<CatalogueRefusal>());
}

TEST(CollaborationManager, BarrierFailsWhenTheBrokerGoesAway) {
  FakeBroker fake;
  auto manager = connect(fake);
  auto receipt = manager->begin_document_publication_barrier();
  ASSERT_TRUE(receipt.has_value());
  fake.broker->close();
  auto waited = receipt->wait(5s);
  ASSERT_FALSE(waited.has_value());
  EXPECT_EQ(waited.error().message(), "the document changes were not published");
}

}  // namespace
}  // namespace quen::collab
