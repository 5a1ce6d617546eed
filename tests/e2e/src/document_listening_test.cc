// The agent keeps listening: its own replies never stop it, every instruction a person writes is
// carried out once, repeated requests are done again, and the person's words stay as typed.
// Real broker, quen-room host and agent processes; every check reads the host's document.
#include <gtest/gtest.h>

#include "document_room_test.h"

namespace quen::e2e::document {
namespace {

std::string refusal(const std::string& asked) {
  return "Claude: I can't \"" + asked + "\", so I haven't done any of it.";
}

// Types a new paragraph under `after` as a person would.
void type_below(DocumentRoom& room, const std::string& after, const std::string& text) {
  room.edit_as_peer([&](qdoc::MutCtx& ctx, const HostView&) {
    auto typed = qdoc::DocMut::insert_block(ctx, after, qdoc::kParagraph);
    ASSERT_TRUE(typed);
    ASSERT_TRUE(qdoc::DocMut::splice_text(ctx, *typed, 0, 0, text));
  });
}

bool has_page_break_after(const HostView& view, const std::string& text) {
  for (size_t i = 0; i + 1 < view.body.size(); ++i) {
    if (view.body[i].text != text) continue;
    auto found = view.body[i + 1].attrs.find("page_break_before");
    return found != view.body[i + 1].attrs.end() && found->second == qdoc::AttrValue(true);
  }
  return false;
}

TEST(DocumentListening, AReplyNeverHidesTheInstructionsWrittenBelowIt) {
  DocumentRoom room;
  room.host_markdown("Notes\n", {"--say", "Claude: frobnicate the widgets"});
  room.start_agent();
  auto view = room.wait_for_host(
      [](const HostView& v) { return v.contains_text(refusal("frobnicate the widgets")); });
  ASSERT_EQ(view.body.size(), 2u) << view.markdown << room.agent().stderr_text();

  // The reply begins with the agent's name, like the request typed below it.
  type_below(room, view.body.at(1).id, "Claude: insert a page break");
  view = room.wait_for_host([](const HostView& v) {
    return !v.contains_text("insert a page break") && v.runs.size() == 2;
  });
  EXPECT_FALSE(view.contains_text("insert a page break")) << view.markdown;
  EXPECT_TRUE(has_page_break_after(view, refusal("frobnicate the widgets"))) << view.markdown;
  EXPECT_EQ(view.runs.size(), 2u);
  // The decision line names what was chosen.
  EXPECT_TRUE(room.agent().wait_for_stderr("chosen=word-processor.document#insert-page-break", 5s))
      << room.agent().stderr_text();
  EXPECT_TRUE(room.agent().wait_for_stderr("chosen=cannot do", 1s));
  EXPECT_TRUE(room.agent().running()) << room.agent().stderr_text();
}

TEST(DocumentListening, TwoInstructionsInTheFirstDocumentBothRun) {
  DocumentRoom room;
  room.host_markdown("Notes\n\nClaude: sing a song\n\nMiddle\n\nClaude: dance a jig\n");
  room.start_agent();
  // Nothing else happens in the room: the second runs because the agent looks again at once.
  auto view = room.wait_for_host([](const HostView& v) { return v.runs.size() == 2; });
  const std::vector<std::string> expected = {"Notes", refusal("sing a song"), "Middle",
                                             refusal("dance a jig")};
  EXPECT_EQ(view.texts(), expected) << view.markdown << room.agent().stderr_text();
}

TEST(DocumentListening, ARestartedAgentLeavesItsOwnReplyAlone) {
  DocumentRoom room;
  // Capitals and letters beyond ASCII are quoted back exactly as typed.
  const std::string asked = "Füge eine Tabelle mit «Straße» ÜBER die Liste ein";
  room.host_markdown("Notes\n", {"--say", "claude:  " + asked});
  room.start_agent();
  auto view =
      room.wait_for_host([&](const HostView& v) { return v.contains_text(refusal(asked)); });
  ASSERT_TRUE(view.contains_text(refusal(asked))) << view.markdown << room.agent().stderr_text();
  room.agent().stop();

  // A new agent finds only its predecessor's reply: nothing to do. The first instruction it
  // carries out (and then it ends, with --once) is the new one.
  room.start_agent({"--once"});
  ASSERT_TRUE(room.agent().wait_for_stderr("received the document", 20s))
      << room.agent().stderr_text();
  view = room.read_host();
  type_below(room, view.body.back().id, "Claude: whistle a tune");
  room.expect_agent_done();
  view = room.read_host();
  const std::vector<std::string> expected = {"Notes", refusal(asked), refusal("whistle a tune")};
  EXPECT_EQ(view.texts(), expected) << view.markdown << room.agent().stderr_text();
  EXPECT_EQ(view.runs.size(), 2u);
}

TEST(DocumentListening, AHandledParagraphRewrittenAsARequestIsLeftAsWritten) {
  DocumentRoom room;
  room.host_markdown("Notes\n", {"--say", "Claude: translate this into Klingon"});
  room.start_agent();
  auto view = room.wait_for_host(
      [](const HostView& v) { return v.contains_text(refusal("translate this into Klingon")); });
  ASSERT_EQ(view.body.size(), 2u) << view.markdown;
  const std::string handled = view.body.at(1).id;

  room.retype_as_peer(handled, "Claude: sing a song");
  type_below(room, handled, "Claude: dance a jig");
  view =
      room.wait_for_host([](const HostView& v) { return v.contains_text(refusal("dance a jig")); });
  const std::vector<std::string> expected = {"Notes", "Claude: sing a song",
                                             refusal("dance a jig")};
  EXPECT_EQ(view.texts(), expected) << view.markdown << room.agent().stderr_text();
  EXPECT_EQ(view.runs.size(), 2u);
}

TEST(DocumentListening, ARepeatedRequestIsDoneEachTime) {
  DocumentRoom room;
  room.host_markdown("Trip\n\n![The harbour](https://example.org/harbour.png)\n\nWe sailed.\n");
  room.start_agent();
  ASSERT_TRUE(room.agent().wait_for_stderr("received the document", 20s));
  for (size_t done = 1; done <= 3; ++done) {
    auto view = room.read_host();
    type_below(room, view.body.back().id, "Claude: add a caption below the picture");
    view = room.wait_for_host([&](const HostView& v) {
      return v.runs.size() == done && !v.contains_text("below the picture");
    });
    size_t captions = 0;
    for (const auto& block : view.body) captions += block.text == "Figure 1" ? 1 : 0;
    EXPECT_EQ(captions, done) << view.markdown << room.agent().stderr_text();
    EXPECT_FALSE(view.contains_text("Which one")) << view.markdown;
  }
}

}  // namespace
}  // namespace quen::e2e::document
