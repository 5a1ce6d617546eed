// Word-processor operations chosen by keywords and invoked on the agent's own replica, with a
// real broker, host and agent.
#include <gtest/gtest.h>

#include <functional>

#include "document_room_test.h"

namespace quen::e2e::document {
namespace {

// One keyword instruction, the step label its run should record, and a check of the hosted
// document afterwards.
struct LocalCase {
  std::string name;
  std::string instruction;
  std::string step_label;  // the operation's label as the run records it
  std::function<bool(const HostView&)> done;
};

class DocumentLocalOperations : public testing::TestWithParam<LocalCase> {};

// No model is involved here. The instruction's wording alone must select the operation.
TEST_P(DocumentLocalOperations, RunsOnTheDocumentAndLeavesNoInstruction) {
  const auto& c = GetParam();
  DocumentRoom room;
  room.host_markdown("First paragraph.\n\nSecond paragraph.\n", {"--say", c.instruction});
  room.start_agent({"--once"});
  room.expect_agent_done();
  auto view = room.read_host();
  EXPECT_TRUE(c.done(view)) << view.markdown;
  EXPECT_FALSE(view.contains_text("Claude")) << view.markdown;
  // The log line shows that the operation was found among those the app exports rather than
  // hard-wired.
  EXPECT_TRUE(room.agent().wait_for_stderr("performed a discovered operation", 1s))
      << room.agent().stderr_text();
  ASSERT_EQ(view.runs.size(), 1u);
  // The operation, then the instruction's removal.
  ASSERT_EQ(view.runs.front().steps.size(), 2u);
  // The operation comes first, and the instruction's removal second.
  EXPECT_EQ(view.runs.front().steps.front().label, c.step_label);
}

// The paragraph the instruction was written under, and only that one.
bool paragraph_above_aligned_right(const HostView& view) {
  // Exactly two blocks must remain. Only the second has a right alignment, and the first has no
  // align attribute at all.
  return view.body.size() == 2 && view.body[1].text == "Second paragraph." &&
         str_attr(view.body[1], "align") == "right" && !str_attr(view.body[0], "align");
}

// Four empty cells is the 2×2 table the insert leaves.
bool has_empty_two_by_two_table(const HostView& view) {
  size_t cells = 0;
  for (const auto& block : view.body)
    if (block.kind == qdoc::kCell && block.text.empty()) ++cells;
  return cells == 4;
}

// Any block whose page_break_before attribute is true passes, wherever that block sits.
bool has_page_break(const HostView& view) {
  for (const auto& block : view.body) {
    auto found = block.attrs.find("page_break_before");
    if (found != block.attrs.end() && found->second == qdoc::AttrValue(true)) return true;
  }
  return false;
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentLocalOperations,
                         testing::Values(LocalCase{"Alignment", "Claude: align right",
                                                   "Align right", paragraph_above_aligned_right},
                                         LocalCase{"InsertTable", "Claude: insert a table",
                                                   "Insert table", has_empty_two_by_two_table},
                                         LocalCase{"PageBreak", "Claude: insert a page break",
                                                   "Insert page break", has_page_break}),
                         [](const testing::TestParamInfo<LocalCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace quen::e2e::document
