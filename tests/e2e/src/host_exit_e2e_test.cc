// quen-room host as a real process: the document is saved on every way the hosting ends, a
// failed save is reported, and a peer's change that takes the layout away does not stop it.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <iterator>

#include "hosted_document.h"
#include "quen/e2e/broker.h"

namespace quen::room {
namespace {

using namespace std::chrono_literals;
using e2e::binary_path;
using e2e::Broker;
using e2e::Peer;
using e2e::Process;
using e2e::ProcessOptions;
using e2e::TempDir;

const Uuid kRoom = *Uuid::parse("9d2b6f0e-3c41-4e8a-b7d5-1a6c0e4f2b93");
const collab::Route kWriter{"so.quen.word-processor", std::nullopt, kRoom};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool is_snapshot(const collab::RoomDelivery& delivery) {
  const auto* state = std::get_if<collab::DocumentState>(&delivery.body);
  return state && state->kind == collab::DocumentState::Kind::Snapshot;
}

std::unique_ptr<Process> start_host(const Broker& broker, const TempDir& dir,
                                    std::vector<std::string> extra,
                                    std::optional<std::filesystem::path> input = std::nullopt) {
  ProcessOptions options;
  options.args = {"host",          "--socket",         broker.socket_path().string(),
                  "--workspace",   kRoom.hyphenated(), "--say",
                  "kept paragraph"};
  options.args.insert(options.args.end(), extra.begin(), extra.end());
  options.env = {{"SPDLOG_LEVEL", "debug"}};
  options.stdin_file = std::move(input);
  return std::make_unique<Process>(binary_path("quen-room"), options, dir.path());
}

std::vector<std::string> saves(const TempDir& dir) {
  return {"--save", (dir / "end.bin").string(), "--save-markdown", (dir / "end.md").string()};
}

// Both files hold the typed paragraph, and the saved document loads again.
void expect_saved(const TempDir& dir, const std::string& paragraph) {
  EXPECT_NE(read_file(dir / "end.md").find(paragraph), std::string::npos)
      << read_file(dir / "end.md");
  auto bytes = read_file(dir / "end.bin");
  auto saved = HostedDocument::from_saved(
      "check", std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(saved) << saved.error().render();
  auto texts = saved->block_texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), paragraph), texts.end());
}

// The host's document as saved, fetched by a peer of the room.
std::optional<std::vector<std::uint8_t>> fetch(Peer& peer) {
  if (!peer.send(collab::Message(collab::DocumentRequest{}))) return std::nullopt;
  auto answer = peer.wait_for<collab::RoomDelivery>(is_snapshot, 20s);
  if (!answer) return std::nullopt;
  return std::get<collab::DocumentState>(answer->body).bytes;
}

TEST(RoomHostExit, SavesWhenStoppedBySignal) {
  for (int signal : {SIGTERM, SIGINT}) {
    auto broker = Broker::start();
    ASSERT_TRUE(broker);
    TempDir dir;
    auto host = start_host(*broker, dir, saves(dir));
    ASSERT_TRUE(host->wait_for_stderr("a person typed a paragraph", 20s)) << host->stderr_text();
    ::kill(host->pid(), signal);
    ASSERT_EQ(host->wait_for_exit(30s), 0) << host->stderr_text();
    expect_saved(dir, "kept paragraph");
  }
}

TEST(RoomHostExit, SavesWhenTheBrokerDies) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  TempDir dir;
  auto host = start_host(*broker, dir, saves(dir));
  ASSERT_TRUE(host->wait_for_stderr("a person typed a paragraph", 20s)) << host->stderr_text();
  broker->process().stop();
  // The lost connection is a failure of the hosting, but the document is on disk.
  ASSERT_EQ(host->wait_for_exit(30s), 1) << host->stderr_text();
  EXPECT_NE(host->stderr_text().find("the broker connection failed"), std::string::npos)
      << host->stderr_text();
  expect_saved(dir, "kept paragraph");
}

TEST(RoomHostExit, RefusesATypedLineOfInvalidUtf8AndKeepsHosting) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  TempDir dir;
  {
    std::ofstream typed(dir / "typed.txt", std::ios::binary);
    typed << "bad \xC3\x28 bytes\nafter the bad line\n";
  }
  auto args = saves(dir);
  args.push_back("--stdin");
  auto host = start_host(*broker, dir, args, dir / "typed.txt");
  ASSERT_TRUE(host->wait_for_stderr("after the bad line", 20s)) << host->stderr_text();
  EXPECT_NE(host->stderr_text().find("refused a typed paragraph"), std::string::npos)
      << host->stderr_text();
  ASSERT_TRUE(host->running()) << host->stderr_text();
  EXPECT_EQ(host->stop(30s), 0) << host->stderr_text();
  expect_saved(dir, "after the bad line");
}

TEST(RoomHostExit, ReportsAFailedSave) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  TempDir dir;
  auto host = start_host(*broker, dir,
                         {"--save", "/dev/full", "--save-markdown", (dir / "end.md").string()});
  ASSERT_TRUE(host->wait_for_stderr("a person typed a paragraph", 20s)) << host->stderr_text();
  EXPECT_EQ(host->stop(30s), 1) << host->stderr_text();
  EXPECT_NE(host->stderr_text().find("cannot write /dev/full"), std::string::npos)
      << host->stderr_text();
  // The other file is still written.
  EXPECT_NE(read_file(dir / "end.md").find("kept paragraph"), std::string::npos);
}

// One valid change that replaces the Body's block map by a number: the host keeps serving and
// merging, and keeps the last document it could show.
TEST(RoomHostExit, KeepsHostingThroughAChangeThatTakesTheLayoutAway) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  TempDir dir;
  auto host = start_host(*broker, dir, saves(dir));
  ASSERT_TRUE(host->wait_for_stderr("a person typed a paragraph", 20s)) << host->stderr_text();

  auto peer = Peer::connect(*broker, kWriter, "peer");
  ASSERT_TRUE(peer);
  auto bytes = fetch(*peer);
  ASSERT_TRUE(bytes) << host->stderr_text();
  auto copy = HostedDocument::from_saved("peer", *bytes);
  ASSERT_TRUE(copy);
  ASSERT_TRUE(copy->doc().put(automerge::ObjId::root(), std::string("body"),
                              automerge::ScalarValue(std::int64_t{7})));
  copy->doc().commit();
  ASSERT_TRUE(peer->send(collab::Message(
      collab::DocumentState{collab::DocumentState::Kind::Changes, copy->take_own_changes()})));
  ASSERT_TRUE(host->wait_for_stderr("lost its word-processor layout", 20s)) << host->stderr_text();

  // Still answering, with the peer's change merged.
  auto again = fetch(*peer);
  ASSERT_TRUE(again) << host->stderr_text();
  auto loaded = automerge::Document::load(*again);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(HostedDocument::from_saved("peer-again", *again));
  ASSERT_TRUE(host->running()) << host->stderr_text();
  EXPECT_EQ(host->stop(30s), 0) << host->stderr_text();
  EXPECT_NE(read_file(dir / "end.md").find("kept paragraph"), std::string::npos)
      << read_file(dir / "end.md");
  EXPECT_FALSE(read_file(dir / "end.bin").empty());
}

}  // namespace
}  // namespace quen::room
