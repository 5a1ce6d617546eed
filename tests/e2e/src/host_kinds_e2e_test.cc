// Every kind of document quen-room hosts (word processor, chat, photo library) is saved when the
// host is stopped by a signal and when its broker dies, with a peer's change in it.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <functional>

#include "hosted_chat.h"
#include "hosted_document.h"
#include "photos_room.h"
#include "quen/e2e/broker.h"
#include "room_host_process.h"

namespace quen::room {
namespace {

using namespace std::chrono_literals;
using e2e::Broker;
using e2e::Peer;
using e2e::TempDir;

const Uuid kKindsRoom = *Uuid::parse("c7e1a9d4-2b60-4f18-9e3a-5d7b0c4f6a21");

struct HostKind {
  const char* name;
  std::string app;
  // The arguments that start the host on its content, which may be written into `dir`.
  std::function<std::vector<std::string>(const TempDir& dir)> start;
  // Whether the saved bytes are still a document of the kind.
  std::function<bool(std::span<const std::uint8_t> saved)> is_of_kind;
};

std::vector<HostKind> host_kinds() {
  return {
      {"word processor", "so.quen.word-processor",
       [](const TempDir&) {
         return std::vector<std::string>{"--say", "typed before the end"};
       },
       [](std::span<const std::uint8_t> saved) {
         auto doc = HostedDocument::from_saved("check", saved);
         return doc && doc->block_texts() == std::vector<std::string>{"typed before the end"};
       }},
      {"chat", "so.quen.chat",
       [](const TempDir& dir) {
         std::ofstream(dir / "room.json") << R"({
           "workspaces": [{"id": "w", "name": "Team"}],
           "users": [{"id": "u-ana", "name": "Ana"}],
           "channels": [{"id": "c-gen", "workspace": "w", "name": "general"}]})";
         return std::vector<std::string>{
             "--app",    "so.quen.chat", "--load", (dir / "room.json").string(),
             "--person", "Ana",          "--say",  "#general typed before the end"};
       },
       [](std::span<const std::uint8_t> saved) {
         auto chat = HostedChat::from_saved("check", saved);
         return chat && chat->holds_text("typed before the end");
       }},
      {"photo library", "so.quen.photos",
       [](const TempDir&) {
         return std::vector<std::string>{"--app", "so.quen.photos"};
       },
       [](std::span<const std::uint8_t> saved) {
         auto doc = automerge::Document::load(saved);
         return doc && photos_summary(*doc).find("photo library") != std::string::npos;
       }},
  };
}

enum class WayOut { Sigterm, BrokerDies };

// A peer's change the host must keep: a mark at the root that no kind of document uses.
bool send_peer_change(Peer& peer) {
  auto bytes = e2e::fetch_document(peer);
  if (!bytes) return false;
  auto copy = automerge::Document::load(*bytes, actor_named("peer"));
  if (!copy) return false;
  const auto before = copy->heads();
  if (!copy->put(automerge::ObjId::root(), std::string("kept_by_peer"), "yes")) return false;
  (void)copy->commit();
  std::vector<std::uint8_t> changes;
  for (const auto& chunk : copy->change_chunks_since(before))
    changes.insert(changes.end(), chunk.begin(), chunk.end());
  return static_cast<bool>(peer.send(
      collab::Message(collab::DocumentState{collab::DocumentState::Kind::Changes, changes})));
}

TEST(RoomHostKinds, EachKindIsSavedWithAPeersChangeWhenStoppedOrWhenTheBrokerDies) {
  for (const auto& kind : host_kinds()) {
    for (WayOut way : {WayOut::Sigterm, WayOut::BrokerDies}) {
      SCOPED_TRACE(std::string(kind.name) +
                   (way == WayOut::Sigterm ? " / SIGTERM" : " / broker dies"));
      auto broker = Broker::start();
      ASSERT_TRUE(broker);
      TempDir dir;
      auto args = kind.start(dir);
      args.insert(args.end(), {"--save", (dir / "end.bin").string()});
      auto host = e2e::start_room_host(*broker, dir, kKindsRoom, args);
      ASSERT_TRUE(host->wait_for_stderr("hosting the", 20s)) << host->stderr_text();

      auto peer = Peer::connect(*broker, collab::Route{kind.app, std::nullopt, kKindsRoom}, "peer");
      ASSERT_TRUE(peer);
      ASSERT_TRUE(send_peer_change(*peer)) << host->stderr_text();
      ASSERT_TRUE(host->wait_for_stderr("merged a peer's changes", 20s)) << host->stderr_text();

      if (way == WayOut::Sigterm) {
        ::kill(host->pid(), SIGTERM);
        ASSERT_EQ(host->wait_for_exit(30s), 0) << host->stderr_text();
      } else {
        broker->process().stop();
        // The lost connection fails the hosting, but the document is on disk.
        ASSERT_EQ(host->wait_for_exit(30s), 1) << host->stderr_text();
        EXPECT_NE(host->stderr_text().find("the broker connection failed"), std::string::npos)
            << host->stderr_text();
      }
      const std::string saved = e2e::read_whole_file(dir / "end.bin");
      const std::span bytes(reinterpret_cast<const std::uint8_t*>(saved.data()), saved.size());
      auto doc = automerge::Document::load(bytes);
      ASSERT_TRUE(doc) << host->stderr_text();
      EXPECT_EQ(doc->get(automerge::ObjId::root(), std::string("kept_by_peer")),
                automerge::Value::of(automerge::ScalarValue("yes")));
      EXPECT_TRUE(kind.is_of_kind(bytes)) << host->stderr_text();
    }
  }
}

// A save that cannot be written fails the hosting of every kind, and says which file.
TEST(RoomHostKinds, EachKindReportsASaveThatCannotBeWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  for (const auto& kind : host_kinds()) {
    SCOPED_TRACE(kind.name);
    auto broker = Broker::start();
    ASSERT_TRUE(broker);
    TempDir dir;
    auto args = kind.start(dir);
    args.insert(args.end(), {"--save", "/dev/full"});
    auto host = e2e::start_room_host(*broker, dir, kKindsRoom, args);
    ASSERT_TRUE(host->wait_for_stderr("hosting the", 20s)) << host->stderr_text();
    EXPECT_EQ(host->stop(30s), 1) << host->stderr_text();
    EXPECT_NE(host->stderr_text().find("cannot write /dev/full"), std::string::npos)
        << host->stderr_text();
  }
}

}  // namespace
}  // namespace quen::room
