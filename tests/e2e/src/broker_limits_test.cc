// The broker against participants that would fool it or make it hold on to resources: silent
// connections, route floods, impostor agents, and providers taking over another's id.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "quen/collab/wire.h"
#include "quen/e2e/broker.h"

namespace quen::e2e {
namespace {

const Uuid kRoom = *Uuid::parse("3f9a2c61-5e0b-4d7a-8c14-92b7e6d0a5f3");
const Uuid kOtherRoom = *Uuid::parse("a41c7e2d-09b3-4f68-b5d2-6e8f1a3c7b90");
const collab::Route kWriter{"so.quen.word-processor", std::nullopt, kRoom};
const collab::Route kChat{"so.quen.chat", std::nullopt, kRoom};

// A raw socket to the broker.
struct RawClient {
  explicit RawClient(const Broker& broker)
      : fd(*collab::connect_unix_socket(broker.socket_path().string())) {}
  ~RawClient() { ::close(fd); }
  bool write_bytes(const std::vector<uint8_t>& bytes) const {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // True once the broker has closed the connection (after any error frame it sent).
  bool closed_by_broker(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    uint8_t buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      const ssize_t count = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (count == 0) return true;
      if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return true;
      if (count < 0) ::usleep(5000);
    }
    return false;
  }
  int fd;
};

TEST(BrokerLimits, AConnectionThatNeverSaysHelloIsClosedAtItsDeadline) {
  auto broker = Broker::start({.extra_args = {"--hello-deadline-ms", "300"}});
  ASSERT_TRUE(broker);
  RawClient silent(*broker);
  EXPECT_TRUE(silent.closed_by_broker(30s)) << broker->log();
  EXPECT_TRUE(broker->process().wait_for_stderr("it did not introduce itself in time", 10s));
  // Those who introduce themselves stay, however long they then wait.
  auto alice = Peer::connect(*broker, kWriter, "alice");
  auto bob = Peer::connect(*broker, kWriter, "bob");
  ASSERT_TRUE(alice && bob);
  std::this_thread::sleep_for(600ms);
  ASSERT_TRUE(alice->send(collab::DocumentState{collab::DocumentState::Kind::Changes, {1}}));
  auto heard = bob->wait_for<collab::RoomDelivery>(std::chrono::milliseconds(20s));
  ASSERT_TRUE(heard) << broker->log();
  EXPECT_EQ(heard->from_name, "alice");
}

TEST(BrokerLimits, AFloodOfJoinedRoutesIsCutOff) {
  auto broker = Broker::start({.log_level = "info"});
  ASSERT_TRUE(broker);
  RawClient flood(*broker);
  ASSERT_TRUE(
      flood.write_bytes(collab::encode_client_frame(collab::Hello{kWriter, "mallory", "room"})));
  std::vector<uint8_t> frames;
  for (int i = 0; i < 5000; ++i) {
    auto frame = collab::encode_client_frame(
        collab::JoinRoute{collab::Route{"app" + std::to_string(i), std::nullopt, kRoom}});
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  (void)flood.write_bytes(frames);  // the broker may close before it has read them all
  EXPECT_TRUE(flood.closed_by_broker(30s));
  EXPECT_TRUE(broker->process().wait_for_stderr("it joined more than 1024 routes", 10s))
      << broker->log();
}

TEST(BrokerLimits, ASecondAgentOfTheSameNameInOneRoomIsRefused) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  auto first = Peer::connect(*broker, kWriter, "Claude", "agent");
  ASSERT_TRUE(first && first->sync());
  // The second is disconnected with the reason (its client may already fail to connect).
  auto second = Peer::connect(*broker, kWriter, "Claude", "agent");
  if (second) {
    auto events = second->drain(2s);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().is_error());
  }
  EXPECT_TRUE(
      broker->process().wait_for_stderr("an agent named Claude is already in this room", 10s))
      << broker->log();
  // The same name in another room, or for another kind of participant, is fine.
  auto elsewhere = Peer::connect(*broker, collab::Route{kWriter.app, std::nullopt, kOtherRoom},
                                 "Claude", "agent");
  auto person = Peer::connect(*broker, kWriter, "Claude", "room");
  ASSERT_TRUE(elsewhere && person);
  EXPECT_TRUE(elsewhere->sync());
  EXPECT_TRUE(person->sync());
  EXPECT_TRUE(first->sync());
}

TEST(BrokerLimits, ASecondAgentProcessOfTheSameNameStopsWithAClearError) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  auto first = start_agent(*broker, kRoom, {"--await-document-ms", "0"});
  ASSERT_TRUE(broker->process().wait_for_stderr("name=Claude kind=agent", 30s)) << broker->log();
  auto second = start_agent(*broker, kRoom, {"--await-document-ms", "0"});
  ASSERT_EQ(second->wait_for_exit(60s), 1) << second->stderr_text();
  EXPECT_NE(second->stderr_text().find("an agent named Claude is already in this room"),
            std::string::npos)
      << second->stderr_text();
  EXPECT_TRUE(first->running()) << first->stderr_text();
}

// The broker launched the room's agent (here a command that never connects): a participant
// that calls itself that agent gets none of its leases.
TEST(BrokerLimits, TaskLeasesGoOnlyToTheAgentTheBrokerLaunched) {
  auto broker = Broker::start({.launch = {"sleep", "120"}});
  ASSERT_TRUE(broker);
  auto impostor = Peer::connect(*broker, kWriter, "Claude", "agent");
  auto submitter = Peer::connect(*broker, kChat, "task-center");
  ASSERT_TRUE(impostor && submitter);
  ASSERT_TRUE(impostor->sync());
  ASSERT_TRUE(submitter->send(
      collab::TaskSubmit{1, "task-1", "Post the summary", R"({"purpose":"x"})", "Claude", false}));
  auto submitted = submitter->wait_for<collab::TaskSubmitted>(std::chrono::milliseconds(20s));
  ASSERT_TRUE(submitted);
  EXPECT_FALSE(submitted->refusal);
  ASSERT_TRUE(impostor->sync());
  for (const auto& event : impostor->drain(300ms))
    EXPECT_EQ(event.get<collab::TaskRunEvent>(), nullptr) << "the impostor got a lease";
}

TEST(BrokerLimits, ADepartedProvidersIdStaysItsOwn) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  collab::ActionRecord record;
  record.provider = "files";
  record.resource_id = "files.folder:shared";
  record.action_name = "read";
  {
    auto provider = Peer::connect(*broker, kChat, "files");
    ASSERT_TRUE(provider);
    ASSERT_TRUE(provider->send(collab::PublishActions{{record}}));
    ASSERT_TRUE(provider->sync());
  }
  ASSERT_TRUE(broker->process().wait_for_stderr("a participant left", 20s));
  auto taker = Peer::connect(*broker, kChat, "files");
  ASSERT_TRUE(taker);
  ASSERT_TRUE(taker->send(collab::PublishActions{{record}}));
  ASSERT_TRUE(taker->sync());
  EXPECT_TRUE(broker->process().wait_for_stderr("belongs to another participant", 10s))
      << broker->log();
}

}  // namespace
}  // namespace quen::e2e
