// The built-in recipes and the in-place replies, with a real broker, a quen-room host and the
// agent as processes; every check reads the host's document.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "document_room_test.h"

namespace quen::e2e::document {
namespace {

using Cells = std::map<std::pair<std::int64_t, std::int64_t>, std::string>;

// Hosts `markdown` with `instruction` typed under it, runs the agent once and reads the result.
HostView run_once(DocumentRoom& room, const std::string& markdown, const std::string& instruction) {
  // The --say option gives the host the instruction as the last paragraph, and --once makes the
  // agent exit after answering it, so the read sees the finished run.
  room.host_markdown(markdown, {"--say", instruction});
  room.start_agent({"--once"});
  room.expect_agent_done();
  return room.read_host();
}

// Checks the single recorded run: its title and prompt are the instruction without "Claude:",
// every step is on the word processor and has a label, and each step's entry id is distinct. The
// bullets test, for example, expects 10 steps with 10 different ids.
void expect_run_recorded(const HostView& view, const std::string& instruction, size_t steps) {
  ASSERT_EQ(view.runs.size(), 1u) << view.markdown;
  const auto& run = view.runs.front();
  EXPECT_EQ(run.title, instruction);
  EXPECT_EQ(run.prompt, instruction);
  EXPECT_EQ(run.decision, "switched off");
  ASSERT_EQ(run.steps.size(), steps);
  std::set<std::string> entries;
  for (const auto& step : run.steps) {
    EXPECT_EQ(step.app, kWordProcessor);
    EXPECT_FALSE(step.label.empty());
    entries.insert(step.entry_id);
  }
  EXPECT_EQ(entries.size(), steps) << "each step names its own change";
}

TEST(DocumentRecipes, BulletsBecomeATableWhereTheyStood) {
  DocumentRoom room;
  room.host_markdown(
      "# Team\n\nWho does what:\n\n"
      "- Alice — Design\n- Bob: Build\n- Carol\n- Paris, France - capital\n\n"
      "Closing words.\n");
  // The person writes the instruction under the bullets, with a blank paragraph between.
  room.edit_as_peer([](qdoc::MutCtx& ctx, const HostView& view) {
    // The body is the heading, "Who does what:", four bullets and "Closing words.", so body[5] is
    // the last bullet; the blank paragraph and the instruction go after it.
    auto blank = qdoc::DocMut::insert_block(ctx, view.body.at(5).id, qdoc::kParagraph);
    ASSERT_TRUE(blank);
    auto asking = qdoc::DocMut::insert_block(ctx, *blank, qdoc::kParagraph);
    ASSERT_TRUE(asking);
    // The surrounding and doubled spaces check that the instruction is trimmed; the run records
    // "Turn the bullets into a table".
    ASSERT_TRUE(
        qdoc::DocMut::splice_text(ctx, *asking, 0, 0, "  Claude:  Turn the bullets into a table "));
  });
  room.start_agent({"--once"});
  room.expect_agent_done();
  auto view = room.read_host();

  std::vector<std::string> kinds;
  Cells cells;
  std::set<std::string> tables;
  for (const auto& block : view.body) {
    kinds.push_back(block.kind);
    if (block.kind != qdoc::kCell) continue;
    tables.insert(str_attr(block, "table").value_or(""));
    // A missing row or column attribute maps to -1, so a cell without one shows up as a mismatch
    // against the expected cells.
    cells[{int_attr(block, "row").value_or(-1), int_attr(block, "col").value_or(-1)}] = block.text;
  }
  // The four bullets became eight cells, two per row, where the bullets stood; the blank paragraph
  // stays and the instruction is gone.
  const std::vector<std::string> expected_kinds = {"heading",   "paragraph", "cell", "cell", "cell",
                                                   "cell",      "cell",      "cell", "cell", "cell",
                                                   "paragraph", "paragraph"};
  EXPECT_EQ(kinds, expected_kinds) << view.markdown;
  EXPECT_EQ(tables.size(), 1u);
  // Each bullet splits at its first " — ", ": " or " - "; "Carol" has no separator and gets an
  // empty second cell, and the comma in "Paris, France" stays in the first cell.
  const Cells expected_cells = {{{0, 0}, "Alice"},         {{0, 1}, "Design"}, {{1, 0}, "Bob"},
                                {{1, 1}, "Build"},         {{2, 0}, "Carol"},  {{2, 1}, ""},
                                {{3, 0}, "Paris, France"}, {{3, 1}, "capital"}};
  EXPECT_EQ(cells, expected_cells) << view.markdown;
  EXPECT_EQ(view.body.at(10).text, "");
  EXPECT_EQ(view.body.back().text, "Closing words.");
  EXPECT_FALSE(view.contains_text("Claude")) << view.markdown;

  // Seven filled cells: the empty one got no edit.
  EXPECT_EQ(room.agent().count_in_stderr("applied splice text"), 7u) << room.agent().stderr_text();
  // The table, seven cells, the bullets' removal and the instruction's removal; the run keeps
  // the request as the person typed it.
  expect_run_recorded(view, "Turn the bullets into a table", 10);
  // The host received the agent's work as changes, never as a replacement document.
  EXPECT_GE(room.host().count_in_stderr("merged a peer's changes"), 10u);
  // No snapshot was merged, so the host took the agent's work only as incremental changes.
  EXPECT_EQ(room.host().count_in_stderr("merged a peer's snapshot"), 0u);
}

TEST(DocumentRecipes, DraftGetsItsTitleAndSectionHeadings) {
  DocumentRoom room;
  auto view = run_once(room,
                       "Report\n\nIntro\n\nA long paragraph of text.\n\nPlan\n\n"
                       "Another long paragraph.\n\nShort one.\n\nA paragraph after it.\n\n"
                       "Closing\n\nBye\n",
                       "Claude: give this draft headings");

  std::vector<std::tuple<std::string, std::string, std::int64_t>> shape;
  for (const auto& block : view.body)
    shape.emplace_back(block.text, block.kind, int_attr(block, "level").value_or(0));
  // The first line becomes a level-1 title; "Intro" and "Plan" become level-2 headings. A short
  // line stays a paragraph when it ends with a full stop or is followed by something shorter.
  const decltype(shape) expected = {
      {"Report", "heading", 1},
      {"Intro", "heading", 2},
      {"A long paragraph of text.", "paragraph", 0},
      {"Plan", "heading", 2},
      {"Another long paragraph.", "paragraph", 0},
      {"Short one.", "paragraph", 0},  // ends with a full stop
      {"A paragraph after it.", "paragraph", 0},
      {"Closing", "paragraph", 0},  // followed by something shorter
      {"Bye", "paragraph", 0},
  };
  EXPECT_EQ(shape, expected) << view.markdown;
  // The agent has already exited, so its log is complete and a one-second wait is enough.
  EXPECT_TRUE(room.agent().wait_for_stderr("made the draft a document sections=2", 1s))
      << room.agent().stderr_text();
  // Title, two sections, the instruction's removal.
  expect_run_recorded(view, "give this draft headings", 4);
}

TEST(DocumentRecipes, CaptionFollowsTheFirstImageOnly) {
  DocumentRoom room;
  auto view = run_once(room,
                       "# Walk\n\n![first](a.png)\n\nBetween the pictures.\n\n"
                       "![second](b.png)\n\nThe end.\n",
                       "Claude: add a caption to the image");

  // Six blocks: heading, first image, the new caption, the text between the images, the second
  // image and "The end."; only the first image gets a caption.
  ASSERT_EQ(view.body.size(), 6u) << view.markdown;
  EXPECT_EQ(view.body[1].kind, "image");
  EXPECT_EQ(view.body[2].kind, "paragraph");
  EXPECT_EQ(view.body[2].text, "Figure 1");
  EXPECT_EQ(view.body[3].text, "Between the pictures.");
  EXPECT_EQ(view.body[4].kind, "image");
  EXPECT_EQ(view.body[5].text, "The end.");
  expect_run_recorded(view, "add a caption to the image", 2);
}

// When a run cannot do what was asked, its answer takes the instruction's place and nothing
// else in the document moves.
struct ReplyCase {
  std::string name;
  std::string markdown;
  std::string instruction;
  std::string reply;
};

class DocumentReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(DocumentReplies, AnswerTakesTheInstructionsPlace) {
  const auto& c = GetParam();
  DocumentRoom room;
  room.host_markdown(c.markdown, {"--say", c.instruction});
  // The host places the --say instruction last, so the expected result is the same texts with only
  // the last one replaced by the reply.
  const auto before = room.read_host().texts();
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(before.back(), c.instruction);
  room.start_agent({"--once"});
  room.expect_agent_done();
  auto view = room.read_host();
  auto expected = before;
  expected.back() = c.reply;
  EXPECT_EQ(view.texts(), expected) << view.markdown;
  ASSERT_EQ(view.runs.size(), 1u);
  // A refusal is a single step: the instruction's text is replaced and nothing else is edited.
  EXPECT_EQ(view.runs.front().steps.size(), 1u) << "the reply is the run's only step";
}

// Each case's name becomes its test name, so names must be unique and valid identifiers; the
// bullets-behind-a-heading case shows that the search for bullets stops at a heading above the
// instruction.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentReplies,
    testing::Values(
        ReplyCase{"KeywordMissRefusesTheWholeSequence", "# Plan\n\n- Alice — Design\n",
                  "Claude: translate this into Klingon",
                  "Claude: I can't \"translate this into Klingon\", so I haven't done any of it."},
        ReplyCase{"TableWithoutBullets", "# Plan\n\nJust prose here.\n",
                  "Claude: turn the bullets into a table",
                  "Claude: I looked for bullets above this line and found none."},
        ReplyCase{"BulletsBehindAHeadingAreNotFound", "- Alice — Design\n\n## Notes\n",
                  "Claude: turn the bullets into a table",
                  "Claude: I looked for bullets above this line and found none."},
        ReplyCase{"CaptionWithoutImage", "# Walk\n\nNo pictures today.\n",
                  "Claude: add a caption to the image",
                  "Claude: there is no image in this document to caption."}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quen::e2e::document
