// quen-room host as a real process in a room served by a real broker.
#include <gtest/gtest.h>

#include <fstream>

#include "hosted_document.h"
#include "quen/agent/document_mode.h"
#include "quen/agent/run/session_handler.h"
#include "quen/e2e/broker.h"
#include "room_host_process.h"

namespace quen::room {
namespace {

using namespace std::chrono_literals;
using e2e::binary_path;
using e2e::Broker;
using e2e::is_snapshot;
using e2e::Peer;
using e2e::Process;
using e2e::ProcessOptions;
using e2e::TempDir;

const Uuid kRoom = *Uuid::parse("5b0e3c1a-7f52-4a4e-9a63-0f2d8e1c4b77");
const collab::Route kWriter{"so.quen.word-processor", std::nullopt, kRoom};

std::unique_ptr<Process> start_host(const Broker& broker, const TempDir& dir,
                                    std::vector<std::string> extra) {
  return e2e::start_room_host(broker, dir, kRoom, std::move(extra));
}

TEST(RoomHost, ServesItsDocumentAndMergesWhatAPeerWrites) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  TempDir dir;
  {
    std::ofstream md(dir / "start.md");
    md << "# Team\n\n- Alice - Design\n- Bob - Build\n";
  }
  auto host = start_host(
      *broker, dir,
      {"--markdown", (dir / "start.md").string(), "--say", "Claude: turn the bullets into a table",
       "--save-markdown", (dir / "end.md").string(), "--until-present", "written by the peer",
       "--exit-after", "60000"});
  ASSERT_TRUE(host->wait_for_stderr("hosting the document", 10s)) << host->stderr_text();

  auto peer = Peer::connect(*broker, kWriter, "peer");
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->send(collab::Message(collab::DocumentRequest{})));
  auto answer = peer->wait_for<collab::RoomDelivery>(is_snapshot, 10s);
  ASSERT_TRUE(answer) << host->stderr_text();
  auto bytes = std::get<collab::DocumentState>(answer->body).bytes;
  auto copy = HostedDocument::from_saved("peer", bytes);
  ASSERT_TRUE(copy);
  // The typed paragraph may still be on its way when the peer asks; the snapshot has the rest.
  auto texts = copy->block_texts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Team");
  EXPECT_EQ(texts[1], "Alice - Design");

  ASSERT_TRUE(copy->say("peer", "written by the peer"));
  ASSERT_TRUE(peer->send(collab::Message(
      collab::DocumentState{collab::DocumentState::Kind::Changes, copy->take_own_changes()})));

  ASSERT_EQ(host->wait_for_exit(30s), 0) << host->stderr_text();
  auto end = e2e::read_whole_file(dir / "end.md");
  EXPECT_NE(end.find("- Alice - Design"), std::string::npos) << end;
  EXPECT_NE(end.find("Claude: turn the bullets into a table"), std::string::npos) << end;
  EXPECT_NE(end.find("written by the peer"), std::string::npos) << end;
  EXPECT_TRUE(host->wait_for_stderr("merged a peer's changes", 1s)) << host->stderr_text();
}

TEST(RoomHost, RefusesToStartOnAFileThatIsNoDocument) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  TempDir dir;
  {
    std::ofstream bad(dir / "bad.bin");
    bad << "not a document";
  }
  auto host = start_host(*broker, dir, {"--load", (dir / "bad.bin").string()});
  ASSERT_EQ(host->wait_for_exit(10s), 1);
  EXPECT_NE(host->stderr_text().find("Error: prepare the document"), std::string::npos)
      << host->stderr_text();
}

TEST(RoomHost, UsageErrorsExitWithTwo) {
  TempDir dir;
  ProcessOptions options;
  options.args = {"host", "--socket", "/nowhere", "--workspace", "not-a-uuid"};
  Process host(binary_path("quen-room"), options, dir.path());
  EXPECT_EQ(host.wait_for_exit(10s), 2);
}

// The agent's session with the replicas as its document handler, in this process, on a real
// broker: it receives the host's document and answers a second peer's request for it.
TEST(RoomHost, AgentSessionReceivesTheDocumentAndServesItToAnotherPeer) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  TempDir dir;
  auto host = start_host(*broker, dir, {"--say", "some notes", "--exit-after", "60000"});
  ASSERT_TRUE(host->wait_for_stderr("hosting the document", 10s)) << host->stderr_text();

  agent::SessionConfig config;
  config.app = "so.quen.word-processor";
  config.name = "Claude";
  config.room = kRoom;
  auto fd = collab::connect_unix_socket(broker->socket_path().string());
  ASSERT_TRUE(fd);
  auto client = collab::CollaborationManager::for_route_from(collab::ConnectedSocket{*fd},
                                                             config.app, config.room, config.record,
                                                             config.name, std::nullopt, "agent");
  ASSERT_TRUE(client);
  auto session = agent::AgentSession::over(config, std::move(*client));
  auto handler = std::make_unique<agent::replicas::ReplicaDocumentHandler>(
      agent::replicas::ReplicaDocumentHandler::identity_of(config));
  auto* replicas = handler.get();
  session->set_document_handler(std::move(handler));
  session->request_document();

  auto tick_until = [&](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      auto ticked = agent::tick(*session, 100ms);
      if (!ticked) {
        ADD_FAILURE() << ticked.error().render();
        return;
      }
    }
  };
  auto has_notes = [&] {
    if (!replicas->has_primary_document()) return false;
    auto copy = HostedDocument::from_saved("check", replicas->replicas().primary->doc.save());
    return copy && copy->block_texts() == std::vector<std::string>{"some notes"};
  };
  tick_until(has_notes);
  ASSERT_TRUE(has_notes()) << host->stderr_text();
  EXPECT_EQ(replicas->replicas().primary->actor, actor_named("Claude"));

  host->stop();
  // With the host gone, only the agent can answer.
  auto peer = Peer::connect(*broker, kWriter, "latecomer");
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->send(collab::Message(collab::DocumentRequest{})));
  std::optional<collab::RoomDelivery> answer;
  tick_until([&] {
    answer = peer->wait_for<collab::RoomDelivery>(is_snapshot, 10ms);
    return answer.has_value();
  });
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->from_name, "Claude");
  auto copy =
      HostedDocument::from_saved("latecomer", std::get<collab::DocumentState>(answer->body).bytes);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->block_texts(), std::vector<std::string>{"some notes"});
  session->release();
}

}  // namespace
}  // namespace quen::room
