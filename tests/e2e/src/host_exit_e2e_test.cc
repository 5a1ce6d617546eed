// quen-room host as a real process: the document is saved on every way the hosting ends, a
// failed save is reported, and a peer's change that takes the layout away does not stop it.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "hosted_document.h"
#include "quen/e2e/broker.h"
#include "room_host_process.h"

namespace quen::room {
namespace {

using namespace std::chrono_literals;
using e2e::Broker;
using e2e::Peer;
using e2e::Process;
using e2e::TempDir;

const Uuid kRoom = *Uuid::parse("9d2b6f0e-3c41-4e8a-b7d5-1a6c0e4f2b93");
const collab::Route kWriter{"so.quen.word-processor", std::nullopt, kRoom};

std::unique_ptr<Process> start_host(const Broker& broker, const TempDir& dir,
                                    std::vector<std::string> extra,
                                    std::optional<std::filesystem::path> input = std::nullopt) {
  std::vector<std::string> args = {"--say", "kept paragraph"};
  args.insert(args.end(), extra.begin(), extra.end());
  return e2e::start_room_host(broker, dir, kRoom, std::move(args), std::move(input));
}

std::vector<std::string> saves(const TempDir& dir) {
  return {"--save", (dir / "end.bin").string(), "--save-markdown", (dir / "end.md").string()};
}

// Both files hold the typed paragraph, and the saved document loads again.
void expect_saved(const TempDir& dir, const std::string& paragraph) {
  EXPECT_NE(e2e::read_whole_file(dir / "end.md").find(paragraph), std::string::npos)
      << e2e::read_whole_file(dir / "end.md");
  auto bytes = e2e::read_whole_file(dir / "end.bin");
  auto saved = HostedDocument::from_saved(
      "check", std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(saved) << saved.error().render();
  auto texts = saved->block_texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), paragraph), texts.end());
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
  EXPECT_NE(e2e::read_whole_file(dir / "end.md").find("kept paragraph"), std::string::npos);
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
  auto bytes = e2e::fetch_document(*peer);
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
  auto again = e2e::fetch_document(*peer);
  ASSERT_TRUE(again) << host->stderr_text();
  auto loaded = automerge::Document::load(*again);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(HostedDocument::from_saved("peer-again", *again));
  ASSERT_TRUE(host->running()) << host->stderr_text();
  EXPECT_EQ(host->stop(30s), 0) << host->stderr_text();
  EXPECT_NE(e2e::read_whole_file(dir / "end.md").find("kept paragraph"), std::string::npos)
      << e2e::read_whole_file(dir / "end.md");
  EXPECT_FALSE(e2e::read_whole_file(dir / "end.bin").empty());
}

}  // namespace
}  // namespace quen::room
