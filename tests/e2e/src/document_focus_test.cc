// The agent acts where the person wrote, and the requests around tables, captions and headings
// reach what they ask for. Real broker, quen-room host and agent processes.
#include <gtest/gtest.h>

#include "document_room_test.h"

namespace quen::e2e::document {
namespace {

constexpr char kTitled[] =
    "# Harbour report\n\nThe boats came in early.\n\nThe nets were full.\n\nWe sold everything.\n";

// Types `instruction` under the paragraph whose text is `under` and runs the agent once.
HostView ask_under(DocumentRoom& room, const std::string& under, const std::string& instruction) {
  room.edit_as_peer([&](qdoc::MutCtx& ctx, const HostView& view) {
    auto above = view.find(under);
    ASSERT_TRUE(above) << view.markdown;
    auto typed = qdoc::DocMut::insert_block(ctx, above->id, qdoc::kParagraph);
    ASSERT_TRUE(typed);
    ASSERT_TRUE(qdoc::DocMut::splice_text(ctx, *typed, 0, 0, instruction));
  });
  room.start_agent({"--once"});
  room.expect_agent_done();
  return room.read_host();
}

std::vector<std::string> kinds(const HostView& view) {
  std::vector<std::string> out;
  for (const auto& block : view.body) out.push_back(block.kind);
  return out;
}

TEST(DocumentFocus, APageBreakLandsUnderTheParagraphAboveTheInstruction) {
  DocumentRoom room;
  room.host_markdown(kTitled);
  auto view = ask_under(room, "The boats came in early.", "Claude: start a new page here");

  // The title keeps its kind and text; the break stands between that paragraph and the next.
  const std::vector<std::string> texts = {"Harbour report", "The boats came in early.", "",
                                          "The nets were full.", "We sold everything."};
  EXPECT_EQ(view.texts(), texts) << view.markdown << room.agent().stderr_text();
  const std::vector<std::string> expected_kinds = {"heading", "paragraph", "paragraph", "paragraph",
                                                   "paragraph"};
  EXPECT_EQ(kinds(view), expected_kinds) << view.markdown;
  ASSERT_EQ(view.body.size(), 5u);
  EXPECT_EQ(view.body[2].attrs.count("page_break_before"), 1u) << view.markdown;
  for (size_t i : {0u, 1u, 3u, 4u}) {
    EXPECT_EQ(view.body[i].attrs.count("page_break_before"), 0u) << view.body[i].text;
  }
}

TEST(DocumentFocus, AlignmentAppliesToTheParagraphAboveTheInstruction) {
  DocumentRoom room;
  room.host_markdown(kTitled);
  auto view = ask_under(room, "The nets were full.", "Claude: right-align this paragraph");
  const std::vector<std::string> texts = {"Harbour report", "The boats came in early.",
                                          "The nets were full.", "We sold everything."};
  EXPECT_EQ(view.texts(), texts) << view.markdown << room.agent().stderr_text();
  for (const auto& block : view.body) {
    if (block.text == "The nets were full.") {
      EXPECT_EQ(str_attr(block, "align"), "right") << view.markdown;
    } else {
      EXPECT_EQ(str_attr(block, "align"), std::nullopt) << block.text;
    }
  }
  EXPECT_EQ(view.body.front().kind, "heading");
}

struct TableCase {
  std::string name;
  std::string instruction;
  bool recipe;  // the bullets become the table; otherwise an empty table is inserted
};

class DocumentTables : public testing::TestWithParam<TableCase> {};

TEST_P(DocumentTables, TheRequestReachesWhatItAsksFor) {
  const auto& c = GetParam();
  DocumentRoom room;
  room.host_markdown("# Crew\n\nWho does what:\n\n- Alice — Nets\n- Bob: Engine\n");
  auto view = ask_under(room, "Bob: Engine", c.instruction);
  EXPECT_FALSE(view.contains_text("Claude")) << view.markdown << room.agent().stderr_text();
  std::vector<std::string> cells;
  size_t bullets = 0;
  for (const auto& block : view.body) {
    if (block.kind == qdoc::kCell) cells.push_back(block.text);
    if (block.kind == qdoc::kListItem) ++bullets;
  }
  if (c.recipe) {
    EXPECT_EQ(cells, (std::vector<std::string>{"Alice", "Nets", "Bob", "Engine"})) << view.markdown;
    EXPECT_EQ(bullets, 0u);
  } else {
    EXPECT_EQ(cells, (std::vector<std::string>{"", "", "", ""})) << view.markdown;
    EXPECT_EQ(bullets, 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wordings, DocumentTables,
    testing::Values(TableCase{"AddATable", "Claude: add a table", false},
                    TableCase{"InsertATable", "Claude: Insert a table", false},
                    TableCase{"TurnTheBullets", "Claude: turn the bullets into a table", true},
                    TableCase{"TheListAbove", "Claude: make the list above a table", true},
                    TableCase{"BulletPoints", "Claude: put these bullet points in a table", true}),
    [](const testing::TestParamInfo<TableCase>& info) { return info.param.name; });

TEST(DocumentFocus, CaptionAndHeadingWordings) {
  {
    DocumentRoom room;
    room.host_markdown("Trip\n\n![The harbour](https://example.org/harbour.png)\n\nWe sailed.\n");
    auto view = ask_under(room, "We sailed.", "Claude: caption the photo");
    EXPECT_TRUE(view.find("Figure 1")) << view.markdown << room.agent().stderr_text();
  }
  {
    DocumentRoom room;
    room.host_markdown(
        "Harbour report\n\nMorning\n\nThe boats came in early.\n\nEvening\n\n"
        "We sold everything.\n");
    auto view = ask_under(room, "We sold everything.", "Claude: add section headings");
    EXPECT_FALSE(view.contains_text("Claude")) << view.markdown << room.agent().stderr_text();
    ASSERT_TRUE(view.find("Morning"));
    EXPECT_EQ(view.find("Morning")->kind, "heading") << view.markdown;
  }
}

}  // namespace
}  // namespace quen::e2e::document
