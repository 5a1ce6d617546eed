// The agent's connection to the room, as a user starts it: by hand on a socket path, or
// launched by the broker with an inherited connection.
#include <gtest/gtest.h>

#include "quen/e2e/broker.h"

namespace quen::e2e {
namespace {

const Uuid kRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
const collab::Route kWriter{"so.quen.word-processor", std::nullopt, kRoom};

bool is_document_request(const collab::RoomDelivery& delivery) {
  return std::holds_alternative<collab::DocumentRequest>(delivery.body);
}

TEST(AgentConnect, EndpointWhereNothingListensFailsWithTheSystemError) {
  TempDir dir;
  const auto path = (dir / "nobody.sock").string();
  ProcessOptions options;
  options.args = {"--workspace", kRoom.hyphenated(), "--endpoint", path};
  Process agent(binary_path("quen-agent"), options, dir.path());
  ASSERT_EQ(agent.wait_for_exit(10s), 1);
  EXPECT_NE(agent.stderr_text().find("Error: connect to typed endpoint at " + path +
                                     "\nCaused by: No such file or directory"),
            std::string::npos)
      << agent.stderr_text();
}

TEST(AgentConnect, NoEndpointAndNoInheritedDescriptorFails) {
  TempDir dir;
  ProcessOptions options;
  options.args = {"--workspace", kRoom.hyphenated()};
  options.unset_env = {collab::kCollabFdVariable};
  Process agent(binary_path("quen-agent"), options, dir.path());
  ASSERT_EQ(agent.wait_for_exit(10s), 1);
  EXPECT_NE(agent.stderr_text().find("Error: connect through QUEN_SVC_COLLAB_FD\nCaused by: "
                                     "QUEN_SVC_COLLAB_FD is not set"),
            std::string::npos)
      << agent.stderr_text();
}

TEST(AgentConnect, LaunchedByTheBrokerItJoinsAndAsksForTheDocument) {
  auto broker = Broker::start({.launch = {binary_path("quen-agent").string(), "--workspace",
                                          kRoom.hyphenated(), "--await-document-ms", "0"}});
  ASSERT_TRUE(broker);
  auto room = Peer::connect(*broker, kWriter, "room");
  ASSERT_TRUE(room);
  // The agent asks again every 750 ms, so a peer that arrives after it still hears a request.
  auto request = room->wait_for<collab::RoomDelivery>(is_document_request, 10s);
  ASSERT_TRUE(request) << broker->log();
  EXPECT_EQ(request->from, kWriter);
  EXPECT_EQ(request->from_name, "Claude");
  // The launched agent writes to the broker's standard error, which it inherited.
  EXPECT_TRUE(broker->process().wait_for_stderr(
      "joined the room; waiting for the document transport=QUEN_SVC_COLLAB_FD", 5s))
      << broker->log();
  EXPECT_NE(broker->log().find("a participant joined connection=1 name=Claude kind=agent"),
            std::string::npos);
}

TEST(AgentConnect, GivesUpOnTheDocumentWithTheExactTextAfterTheAwaitTime) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  auto listener = Peer::connect(*broker, collab::Route::room_wide(kRoom), "listener");
  ASSERT_TRUE(listener);
  const auto started = std::chrono::steady_clock::now();
  auto agent = start_agent(*broker, kRoom, {"--await-document-ms", "1500"});
  const auto status = agent->wait_for_exit(20s);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(status, 1) << agent->stderr_text();
  EXPECT_GE(elapsed, 1500ms);
  EXPECT_NE(agent->stderr_text().find(
                "Error: no participant answered with a document in 1s. Announced "
                "app=\"so.quen.word-processor\" room=" +
                kRoom.hyphenated() +
                " and no record (an untitled document). The broker matches all three and drops "
                "what does not match, so if the app has a file open its record is `file:<path>` "
                "and this agent must be given the same one with --record.\n"),
            std::string::npos)
      << agent->stderr_text();
  // The first request at join, then one about every 750 ms while nothing answers.
  size_t requests = 0;
  for (const auto& event : listener->drain(200ms)) {
    const auto* delivery = event.get<collab::RoomDelivery>();
    if (delivery && is_document_request(*delivery)) ++requests;
  }
  // (On a loaded machine start-up may eat into the first interval, hence the range.)
  EXPECT_GE(requests, 2u);
  EXPECT_LE(requests, 3u);
  EXPECT_EQ(agent->count_in_stderr("asked the room for the document again"), requests - 1);
}

TEST(AgentConnect, TheRecordGivenIsQuotedInTheGiveUpText) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  auto agent = start_agent(*broker, kRoom,
                           {"--await-document-ms", "300", "--record", "file:/tmp/a \"b\".md"});
  ASSERT_EQ(agent->wait_for_exit(20s), 1);
  EXPECT_NE(agent->stderr_text().find(
                "in 0s. Announced app=\"so.quen.word-processor\" room=" + kRoom.hyphenated() +
                " and record \"file:/tmp/a \\\"b\\\".md\". The broker"),
            std::string::npos)
      << agent->stderr_text();
}

TEST(AgentConnect, ReleasingTheSessionLeavesTheRoom) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  auto agent = start_agent(*broker, kRoom, {"--await-document-ms", "200"});
  ASSERT_EQ(agent->wait_for_exit(20s), 1);
  EXPECT_TRUE(broker->process().wait_for_stderr("a participant left", 5s)) << broker->log();
  EXPECT_EQ(broker->process().count_in_stderr("disconnected a participant"), 0u);
}

}  // namespace
}  // namespace quen::e2e
