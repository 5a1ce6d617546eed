// A peer that floods the room with document requests: the host and the agent each send it the
// document once for its state, not once per request.
#include <gtest/gtest.h>

#include <thread>

#include "quen/e2e/broker.h"
#include "room_host_process.h"

namespace quen::e2e {
namespace {

const Uuid kFloodRoom = *Uuid::parse("e4b8d2f6-0a13-4c57-9b6e-8f1d3a5c7e90");
const collab::Route kFloodWriter{"so.quen.word-processor", std::nullopt, kFloodRoom};
constexpr int kFloodRequests = 1000;

// Waits until `needle` has been logged at least `count` times.
bool wait_for_count(const Process& process, const std::string& needle, size_t count,
                    std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (process.count_in_stderr(needle) < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(SnapshotFlood, HostAndAgentAnswerARepeatedRequestOncePerState) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  TempDir dir;
  auto host = start_room_host(*broker, dir, kFloodRoom, {"--say", "notes for everyone"});
  ASSERT_TRUE(host->wait_for_stderr("a person typed a paragraph", 20s)) << host->stderr_text();
  auto agent = start_agent(*broker, kFloodRoom, {});
  auto flooder = Peer::connect(*broker, kFloodWriter, "flooder");
  ASSERT_TRUE(flooder);
  // Once the agent holds the document it answers too.
  const auto from_agent_snapshot = [](const collab::RoomDelivery& delivery) {
    return delivery.from_name == "Claude" && is_snapshot(delivery);
  };
  std::optional<collab::RoomDelivery> agent_answer;
  for (int probe = 0; probe < 60 && !agent_answer; ++probe) {
    ASSERT_TRUE(flooder->send(collab::Message(collab::DocumentRequest{})));
    agent_answer = flooder->wait_for<collab::RoomDelivery>(from_agent_snapshot, 1s);
  }
  ASSERT_TRUE(agent_answer) << agent->stderr_text();
  (void)flooder->drain(100ms);

  const size_t host_seen = host->count_in_stderr("name=flooder");
  const size_t agent_seen = agent->count_in_stderr("name=flooder");
  for (int i = 0; i < kFloodRequests; ++i)
    ASSERT_TRUE(flooder->send(collab::Message(collab::DocumentRequest{})));
  ASSERT_TRUE(flooder->sync(60s));
  // Each request is logged as answered or as not answered again.
  ASSERT_TRUE(wait_for_count(*host, "name=flooder", host_seen + kFloodRequests, 120s))
      << host->stderr_text();
  ASSERT_TRUE(wait_for_count(*agent, "name=flooder", agent_seen + kFloodRequests, 120s))
      << agent->stderr_text();
  EXPECT_GE(host->count_in_stderr("deferred a repeated document request"), 1u);

  size_t from_host = 0;
  size_t from_agent = 0;
  for (const auto& event : flooder->drain(1s)) {
    const auto* delivery = event.get<collab::RoomDelivery>();
    if (!delivery || !is_snapshot(*delivery)) continue;
    if (delivery->from_name == "room-host") ++from_host;
    if (delivery->from_name == "Claude") ++from_agent;
  }
  // One each for the state, and one more each time the repeat time is up while the flood
  // lasts: a handful, however many requests.
  EXPECT_LT(from_host, static_cast<size_t>(kFloodRequests / 10));
  EXPECT_LT(from_agent, static_cast<size_t>(kFloodRequests / 10));
  EXPECT_TRUE(host->running()) << host->stderr_text();
  EXPECT_TRUE(agent->running()) << agent->stderr_text();
  agent->stop();
  host->stop();
}

}  // namespace
}  // namespace quen::e2e
