#pragma once

// A room for document-mode scenarios: a real broker, a quen-room host holding a word-processor
// document, and the agent, each its own process. The test reads the host's document back by
// asking the host for it through the broker, so the answer holds everything that reached the
// host before the question.

#include <gtest/gtest.h>

#include <automerge/automerge.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quen/base/unicode.h"
#include "quen/e2e/broker.h"
#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/history.h"
#include "quen/qdoc/markdown.h"
#include "quen/qdoc/model.h"

namespace quen::e2e::document {

using namespace std::chrono_literals;

inline const std::string kWordProcessor = "so.quen.word-processor";

// The host's document as a test reads it.
struct HostView {
  automerge::Document doc;
  std::vector<qdoc::Block> body;
  std::string markdown;
  std::vector<qdoc::history_source::RunRecord> runs;

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& block : body) out.push_back(block.text);
    return out;
  }
  std::optional<qdoc::Block> find(std::string_view text) const {
    for (const auto& block : body)
      if (block.text == text) return block;
    return std::nullopt;
  }
  bool contains_text(std::string_view needle) const {
    for (const auto& block : body)
      if (block.text.find(needle) != std::string::npos) return true;
    return false;
  }
};

inline std::optional<std::int64_t> int_attr(const qdoc::Block& block, const std::string& name) {
  auto found = block.attrs.find(name);
  if (found == block.attrs.end()) return std::nullopt;
  if (const auto* value = std::get_if<std::int64_t>(&found->second)) return *value;
  return std::nullopt;
}

inline std::optional<std::string> str_attr(const qdoc::Block& block, const std::string& name) {
  auto found = block.attrs.find(name);
  if (found == block.attrs.end()) return std::nullopt;
  if (const auto* value = std::get_if<std::string>(&found->second)) return *value;
  return std::nullopt;
}

class DocumentRoom {
 public:
  DocumentRoom() : broker_(Broker::start()), room_(Uuid::v4()) {}

  Broker& broker() { return *broker_; }
  const Uuid& room() const { return room_; }
  collab::Route route() const { return collab::Route{kWordProcessor, std::nullopt, room_}; }
  Process& host() { return *host_; }
  Process& agent() { return *agent_; }

  // Hosts a document made from `markdown`; `extra` are further host options (--say, --script).
  void host_markdown(const std::string& markdown, std::vector<std::string> extra = {}) {
    {
      std::ofstream out(dir_ / "start.md");
      out << markdown;
    }
    ProcessOptions options;
    options.args = {"host",
                    "--socket",
                    broker_->socket_path().string(),
                    "--workspace",
                    room_.hyphenated(),
                    "--markdown",
                    (dir_ / "start.md").string(),
                    "--person",
                    "reader",
                    "--exit-after",
                    "300000"};
    options.args.insert(options.args.end(), extra.begin(), extra.end());
    options.env = {{"SPDLOG_LEVEL", "debug"}};
    host_ = std::make_unique<Process>(binary_path("quen-room"), options, dir_.path());
    ASSERT_TRUE(host_->wait_for_stderr("hosting the document", 20s)) << host_->stderr_text();
  }

  // The agent with keyword planning and no pause between edits, plus `extra` options and `env`.
  void start_agent(std::vector<std::string> extra = {},
                   std::map<std::string, std::string> env = {}) {
    std::vector<std::string> args = {"--no-model", "--pace-ms", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    agent_ = e2e::start_agent(*broker_, room_, args, std::move(env));
  }

  // Edits the host's current document as another participant would and publishes the change
  // to the room; the change's hash. `edit` writes into the open transaction; it gets the
  // document as read.
  std::optional<automerge::ChangeHash> edit_as_peer(
      const std::function<void(qdoc::MutCtx&, const HostView&)>& edit) {
    auto view = read_host();
    view.doc.set_actor(automerge::ActorId::random());
    auto handle = qdoc::model::open(view.doc);
    EXPECT_TRUE(handle);
    if (!handle) return std::nullopt;
    auto ids = qdoc::model::seeded_id_gen(view.doc, *handle);
    qdoc::MutCtx ctx{view.doc, *handle, ids};
    const auto before = view.doc.heads();
    edit(ctx, view);
    auto hash = qdoc::history::commit_stamped(view.doc);
    EXPECT_TRUE(hash) << "the edit changed nothing";
    if (!hash) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (const auto& chunk : view.doc.change_chunks_since(before))
      bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    EXPECT_TRUE(reader_->send(collab::Message(
        collab::DocumentState{collab::DocumentState::Kind::Changes, std::move(bytes)})));
    return hash;
  }

  // Replaces the whole text of a Body block, as a peer.
  void retype_as_peer(const std::string& block, const std::string& text) {
    edit_as_peer([&](qdoc::MutCtx& ctx, const HostView& view) {
      std::uint64_t length = 0;
      for (const auto& b : view.body)
        if (b.id == block) length = unicode::scalar_count(b.text);
      ASSERT_TRUE(qdoc::DocMut::splice_text(ctx, block, 0, length, text));
    });
  }

  // Another application's document in this room as its host `host_name` answers a request on
  // the application's route; `reader` is connected under `reader_name` on first use and kept.
  automerge::Document read_application(std::string_view app, std::unique_ptr<Peer>& reader,
                                       const std::string& reader_name, const std::string& host_name,
                                       Process& host) {
    const collab::Route route{std::string(app), std::nullopt, room_};
    if (!reader) reader = Peer::connect(*broker_, route, reader_name);
    EXPECT_TRUE(reader);
    if (!reader) return automerge::Document();
    reader->drain(20ms);
    EXPECT_TRUE(reader->send(collab::Message(collab::DocumentRequest{})));
    auto answer = reader->wait_for<collab::RoomDelivery>(
        [&](const collab::RoomDelivery& delivery) {
          const auto* state = std::get_if<collab::DocumentState>(&delivery.body);
          return delivery.from_name == host_name && state != nullptr &&
                 state->kind == collab::DocumentState::Kind::Snapshot;
        },
        20s);
    EXPECT_TRUE(answer) << host.stderr_text();
    if (!answer) return automerge::Document();
    auto loaded = automerge::Document::load(std::get<collab::DocumentState>(answer->body).bytes);
    EXPECT_TRUE(loaded);
    return loaded ? std::move(*loaded) : automerge::Document();
  }

  // Types `text` as a new last paragraph, as a person would.
  void type_paragraph(const std::string& text) {
    edit_as_peer([&](qdoc::MutCtx& ctx, const HostView& view) {
      std::optional<std::string_view> after;
      if (!view.body.empty()) after = view.body.back().id;
      auto block = qdoc::DocMut::insert_block(ctx, after, qdoc::kParagraph);
      ASSERT_TRUE(block);
      ASSERT_TRUE(qdoc::DocMut::splice_text(ctx, *block, 0, 0, text));
    });
  }

  // Reads the host's document until `done` holds for it (or the time is up); the last reading.
  HostView wait_for_host(const std::function<bool(const HostView&)>& done,
                         std::chrono::milliseconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto view = read_host();
      if (done(view) || std::chrono::steady_clock::now() >= deadline) return view;
      std::this_thread::sleep_for(50ms);
    }
  }

  // The agent ended by itself (--once) with status 0.
  void expect_agent_done(std::chrono::milliseconds timeout = 60s) {
    auto status = agent_->wait_for_exit(timeout);
    ASSERT_TRUE(status) << "the agent is still running\n" << agent_->stderr_text();
    ASSERT_EQ(*status, 0) << agent_->stderr_text();
  }

  // The host's document now, with everything the broker delivered to the host before.
  HostView read_host() {
    if (!reader_) reader_ = Peer::connect(*broker_, route(), "reader-check");
    EXPECT_TRUE(reader_);
    HostView view{automerge::Document(), {}, {}, {}};
    if (!reader_) return view;
    // The host answers a request on its own route to the whole route, so answers to the
    // agent's requests reach this peer too; those were sent when the agent joined, long before
    // what is read now, and are dropped first.
    reader_->drain(20ms);
    EXPECT_TRUE(reader_->send(collab::Message(collab::DocumentRequest{})));
    auto answer = reader_->wait_for<collab::RoomDelivery>(
        [](const collab::RoomDelivery& delivery) {
          const auto* state = std::get_if<collab::DocumentState>(&delivery.body);
          return delivery.from_name == "room-host" && state != nullptr &&
                 state->kind == collab::DocumentState::Kind::Snapshot;
        },
        20s);
    EXPECT_TRUE(answer) << host_->stderr_text();
    if (!answer) return view;
    auto loaded = automerge::Document::load(std::get<collab::DocumentState>(answer->body).bytes);
    EXPECT_TRUE(loaded);
    if (!loaded) return view;
    view.doc = std::move(*loaded);
    auto handle = qdoc::model::open(view.doc);
    EXPECT_TRUE(handle);
    if (!handle) return view;
    view.body = qdoc::model::materialize_region(view.doc, *handle, qdoc::Region::Body);
    view.markdown = qdoc::markdown::export_document(view.doc, *handle);
    view.runs = qdoc::history_source::runs::list(view.doc);
    return view;
  }

 private:
  TempDir dir_;
  std::unique_ptr<Broker> broker_;
  Uuid room_;
  std::unique_ptr<Process> host_;
  std::unique_ptr<Process> agent_;
  std::unique_ptr<Peer> reader_;
};

}  // namespace quen::e2e::document
