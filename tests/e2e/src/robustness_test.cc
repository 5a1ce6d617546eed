// Participants that misbehave are cut off alone; everyone else keeps being served.
#include <gtest/gtest.h>

#include "quen/collab/wire.h"
#include "quen/e2e/broker.h"
#include "raw_client.h"

namespace quen::e2e {
namespace {

const Uuid kRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
const collab::Route kWriter{"so.quen.word-processor", std::nullopt, kRoom};

struct Misbehaviour {
  const char* name;
  bool introduce_first;
  std::vector<uint8_t> bytes;
  const char* logged_reason;
};

TEST(Robustness, MisbehavingClientsAreDisconnectedWithALogLineAndOthersKeepWorking) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  auto alice = Peer::connect(*broker, kWriter, "alice");
  auto bob = Peer::connect(*broker, kWriter, "bob");
  ASSERT_TRUE(alice && bob);

  std::vector<uint8_t> garbage_frame = le32({0, 2});
  garbage_frame.resize(garbage_frame.size() + 16, 0xff);
  const auto hello = collab::encode_client_frame(collab::Hello{kWriter, "mallory", "room"});
  const std::vector<Misbehaviour> cases = {
      {"undecodable frame", true, garbage_frame, "undecodable frame"},
      {"oversized frame", true, le32({0, 8 * 1024 * 1024 + 1}), "exceeds the limit"},
      {"too many segments", true, le32({4000}), "segments"},
      {"no hello first", false, collab::encode_client_frame(collab::Barrier{1}),
       "the first frame must introduce the participant"},
      {"two hellos", true, hello, "introduced itself twice"},
      {"closing in the middle of a frame", true,
       std::vector<uint8_t>(hello.begin(), hello.end() - 3), "in the middle of a frame"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = broker->process().count_in_stderr("disconnected a participant");
    {
      RawClient mallory(*broker);
      if (c.introduce_first) {
        ASSERT_TRUE(mallory.introduce(kWriter));
      }
      ASSERT_TRUE(mallory.write_bytes(c.bytes));
      if (std::string(c.name) != "closing in the middle of a frame") {
        EXPECT_TRUE(mallory.closed_by_broker(5s));
      }
    }
    ASSERT_TRUE(broker->process().wait_for_stderr(c.logged_reason, 5s)) << broker->log();
    EXPECT_EQ(broker->process().count_in_stderr("disconnected a participant"), before + 1);

    // The well-behaved participants still talk to each other.
    ASSERT_TRUE(alice->send(collab::DocumentState{collab::DocumentState::Kind::Changes, {1}}));
    auto heard = bob->wait_for<collab::RoomDelivery>();
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->from_name, "alice");
  }
  EXPECT_TRUE(broker->process().running());
}

TEST(Robustness, AnOversizedFrameIsRefusedFromItsHeaderWithoutWaitingForItsBody) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  RawClient mallory(*broker);
  ASSERT_TRUE(mallory.introduce(kWriter));
  // The header promises a 64 MiB + 8 byte body that never comes.
  ASSERT_TRUE(mallory.write_bytes(le32({0, 8 * 1024 * 1024 + 1})));
  EXPECT_TRUE(mallory.closed_by_broker(5s));
}

TEST(Robustness, TheClientTurnsADeadBrokerIntoAnErrorEvent) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  auto peer = Peer::connect(*broker, kWriter, "alice");
  ASSERT_TRUE(peer);
  broker->process().stop();
  auto events = peer->drain(500ms);
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.back().is_error());
}

}  // namespace
}  // namespace quen::e2e
