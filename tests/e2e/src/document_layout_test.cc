// What any peer can write that must not stop the room: a valid change that takes the
// word-processor layout away (the Body's block map replaced by a number), after which agent and
// host keep running and merging; and an instruction far too long to plan from.
#include <gtest/gtest.h>

#include "document_room_test.h"

namespace quen::e2e::document {
namespace {

// Publishes what `edit` writes into `doc` as a change from `peer`.
void publish_edit(Peer& peer, automerge::Document& doc,
                  const std::function<void(automerge::Document&)>& edit) {
  const auto before = doc.heads();
  edit(doc);
  ASSERT_TRUE(doc.commit());
  std::vector<std::uint8_t> bytes;
  for (const auto& chunk : doc.change_chunks_since(before))
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  ASSERT_TRUE(peer.send(collab::Message(
      collab::DocumentState{collab::DocumentState::Kind::Changes, std::move(bytes)})));
}

TEST(DocumentLayout, AChangeThatTakesTheLayoutAwayStopsNeitherAgentNorHost) {
  DocumentRoom room;
  room.host_markdown("# Plan\n\nJust prose here.\n");
  room.start_agent();
  ASSERT_TRUE(room.agent().wait_for_stderr("received the document", 30s))
      << room.agent().stderr_text();

  auto doc = room.read_host().doc;
  doc.set_actor(automerge::ActorId::random());
  auto breaker = Peer::connect(room.broker(), room.route(), "breaker");
  ASSERT_TRUE(breaker);
  publish_edit(*breaker, doc, [](automerge::Document& d) {
    ASSERT_TRUE(d.put(automerge::ObjId::root(), std::string("body"),
                      automerge::ScalarValue(std::int64_t{7})));
  });
  ASSERT_TRUE(room.agent().wait_for_stderr("lost its word-processor layout", 30s))
      << room.agent().stderr_text();
  ASSERT_TRUE(room.host().wait_for_stderr("lost its word-processor layout", 30s))
      << room.host().stderr_text();
  EXPECT_TRUE(room.agent().running()) << room.agent().stderr_text();
  EXPECT_TRUE(room.host().running()) << room.host().stderr_text();

  // A later change brings a Body back; an instruction written into it is answered.
  publish_edit(*breaker, doc, [](automerge::Document& d) {
    ASSERT_TRUE(
        d.put_object(automerge::ObjId::root(), std::string("body"), automerge::ObjType::Map));
  });
  ASSERT_TRUE(room.host().wait_for_stderr("has its word-processor layout again", 30s))
      << room.host().stderr_text();
  room.edit_as_peer([](qdoc::MutCtx& ctx, const HostView&) {
    auto block = qdoc::DocMut::insert_block(ctx, std::nullopt, qdoc::kParagraph);
    ASSERT_TRUE(block);
    ASSERT_TRUE(
        qdoc::DocMut::splice_text(ctx, *block, 0, 0, "Claude: turn the bullets into a table"));
  });
  auto view =
      room.wait_for_host([](const HostView& v) { return v.contains_text("found none"); }, 60s);
  EXPECT_TRUE(view.contains_text("Claude: I looked for bullets above this line and found none."))
      << view.markdown << room.agent().stderr_text();
  EXPECT_TRUE(room.agent().running()) << room.agent().stderr_text();
}

TEST(DocumentLayout, AnInstructionTooLongToActOnIsAnsweredInPlace) {
  DocumentRoom room;
  const std::string instruction = "Claude: align right " + std::string(20000, 'x');
  room.host_markdown("First paragraph.\n", {"--say", instruction});
  room.start_agent({"--once"});
  room.expect_agent_done();
  auto view = room.read_host();
  EXPECT_TRUE(view.contains_text("Claude: this instruction is too long for me to act on"))
      << room.agent().stderr_text();
  EXPECT_FALSE(view.contains_text("xxxxxxxxxx"));
  ASSERT_FALSE(view.body.empty());
  EXPECT_FALSE(str_attr(view.body.front(), "align").has_value());
}

}  // namespace
}  // namespace quen::e2e::document
