// Which paragraphs the agent takes as instructions, and when: real broker, host and agent.
#include <gtest/gtest.h>

#include "document_room_test.h"

namespace quen::e2e::document {
namespace {

std::string refusal(const std::string& asked) {
  return "Claude: I can't \"" + asked + "\", so I haven't done any of it.";
}

TEST(DocumentDetection, ListItemsAndHeadingsStartingWithTheNameAreIgnored) {
  DocumentRoom room;
  room.host_markdown(
      "# Claude: turn the bullets into a table\n\n- Claude: add a caption to the image\n\n"
      "Claude: sing a song\n");
  room.start_agent({"--once"});
  room.expect_agent_done();
  auto view = room.read_host();
  const std::vector<std::string> expected = {"Claude: turn the bullets into a table",
                                             "Claude: add a caption to the image",
                                             refusal("sing a song")};
  EXPECT_EQ(view.texts(), expected) << view.markdown;
  EXPECT_EQ(view.body.at(0).kind, "heading");
  EXPECT_EQ(view.body.at(1).kind, "list_item");
  EXPECT_EQ(view.runs.size(), 1u);
}

TEST(DocumentDetection, AHandledParagraphEditedIntoANewInstructionIsNotActedOnAgain) {
  DocumentRoom room;
  room.host_markdown("Notes\n", {"--say", "Claude: translate this into Klingon"});
  room.start_agent();
  auto view = room.wait_for_host(
      [](const HostView& v) { return v.contains_text(refusal("translate this into Klingon")); });
  ASSERT_EQ(view.body.size(), 2u) << view.markdown;
  const std::string handled = view.body.at(1).id;

  // Someone rewrites the agent's answer into a new request: it stays as written.
  room.retype_as_peer(handled, "Claude: sing a song");
  // A new request below it is carried out: a handled paragraph hides nothing.
  room.edit_as_peer([&](qdoc::MutCtx& ctx, const HostView&) {
    auto below = qdoc::DocMut::insert_block(ctx, handled, qdoc::kParagraph);
    ASSERT_TRUE(below);
    ASSERT_TRUE(qdoc::DocMut::splice_text(ctx, *below, 0, 0, "Claude: dance a jig"));
  });
  // A request above it is answered too.
  room.edit_as_peer([&](qdoc::MutCtx& ctx, const HostView& v) {
    auto above = qdoc::DocMut::insert_block(ctx, v.body.at(0).id, qdoc::kParagraph);
    ASSERT_TRUE(above);
    ASSERT_TRUE(qdoc::DocMut::splice_text(ctx, *above, 0, 0, "Claude: whistle a tune"));
  });
  view = room.wait_for_host([](const HostView& v) {
    return v.contains_text(refusal("whistle a tune")) && v.contains_text(refusal("dance a jig"));
  });
  const std::vector<std::string> expected = {"Notes", refusal("whistle a tune"),
                                             "Claude: sing a song", refusal("dance a jig")};
  EXPECT_EQ(view.texts(), expected) << view.markdown << room.agent().stderr_text();
  EXPECT_EQ(view.runs.size(), 3u);
  EXPECT_TRUE(room.agent().running()) << room.agent().stderr_text();
}

// With a settle time the agent acts on what the paragraph says once the person stopped typing,
// even when nothing else happens in the room afterwards.
TEST(DocumentDetection, SettleWaitsForTheTextToStopChanging) {
  constexpr auto kSettle = 2000ms;
  DocumentRoom room;
  room.host_markdown("Notes\n");
  room.start_agent({"--once", "--settle-ms", std::to_string(kSettle.count())});
  ASSERT_TRUE(room.agent().wait_for_stderr("received the document", 20s))
      << room.agent().stderr_text();

  std::string block;
  room.edit_as_peer([&](qdoc::MutCtx& ctx, const HostView& v) {
    auto typed = qdoc::DocMut::insert_block(ctx, v.body.at(0).id, qdoc::kParagraph);
    ASSERT_TRUE(typed);
    block = *typed;
    ASSERT_TRUE(qdoc::DocMut::splice_text(ctx, block, 0, 0, "Claude: trans"));
  });
  // Each of these would be a complete (and different) request if it were read at once.
  for (const char* text : {"Claude: translate this", "Claude: translate this into Klingon"}) {
    std::this_thread::sleep_for(200ms);
    room.retype_as_peer(block, text);
  }
  const auto last_edit = std::chrono::steady_clock::now();
  room.expect_agent_done();
  const auto waited = std::chrono::steady_clock::now() - last_edit;

  auto view = room.read_host();
  const std::vector<std::string> expected = {"Notes", refusal("translate this into Klingon")};
  EXPECT_EQ(view.texts(), expected) << view.markdown;
  EXPECT_GE(waited, kSettle);
  EXPECT_EQ(view.runs.size(), 1u);
}

}  // namespace
}  // namespace quen::e2e::document
