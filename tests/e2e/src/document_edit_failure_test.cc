// An edit that passes its checks and then fails, with a real broker, host and agent: nothing of
// the edit reaches the room, and the person reads in place that it failed. The agent is asked
// to fail one kind of edit after it has written it (QUEN_WP_FAIL_AFTER_CHECKS), as a document
// in a shape the model cannot edit would make it fail.
#include <gtest/gtest.h>

#include <string>

#include "document_room_test.h"

namespace quen::e2e::document {
namespace {

struct FailureCase {
  std::string name;
  std::string markdown;
  std::string instruction;
  std::string failing;      // the action variant made to fail
  std::string reply_start;  // how the reply in place begins
};

class DocumentEditFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(DocumentEditFailure, LeavesTheDocumentAsItWasAndRepliesInPlace) {
  const auto& c = GetParam();
  DocumentRoom room;
  room.host_markdown(c.markdown, {"--say", c.instruction});
  const HostView before = room.read_host();
  ASSERT_TRUE(before.find(c.instruction)) << before.markdown;

  room.start_agent({"--once"}, {{"QUEN_WP_FAIL_AFTER_CHECKS", c.failing}});
  room.expect_agent_done();
  const HostView after = room.read_host();

  // The reply stands where the instruction was; every other block is as it was.
  ASSERT_EQ(after.body.size(), before.body.size()) << after.markdown;
  for (size_t i = 0; i < before.body.size(); ++i) {
    EXPECT_EQ(after.body[i].id, before.body[i].id);
    if (before.body[i].text == c.instruction) {
      EXPECT_TRUE(after.body[i].text.starts_with(c.reply_start)) << after.body[i].text;
      continue;
    }
    EXPECT_EQ(after.body[i].kind, before.body[i].kind) << after.body[i].text;
    EXPECT_EQ(after.body[i].text, before.body[i].text);
    EXPECT_EQ(after.body[i].attrs, before.body[i].attrs) << after.body[i].text;
  }
  EXPECT_TRUE(room.agent().wait_for_stderr("the edit was made to fail after its checks", 1s))
      << room.agent().stderr_text();

  // The failed edit was taken back before anything was committed: the run's one step is the
  // reply, and the agent's changes are the reply and the run's history record.
  ASSERT_EQ(after.runs.size(), 1u);
  ASSERT_EQ(after.runs.front().steps.size(), 1u) << after.runs.front().steps.front().label;
  EXPECT_TRUE(after.runs.front().steps.front().label.starts_with("splice text"))
      << after.runs.front().steps.front().label;
  EXPECT_EQ(after.doc.changes_since(before.doc.heads()).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentEditFailure,
    testing::Values(
        // The recipe's first edit gives the title its kind and level; the level's write is the
        // last, and the kind goes with it.
        FailureCase{"RecipeStep",
                    "Report\n\nIntro\n\nA long paragraph of text.\n\nPlan\n\n"
                    "Another long paragraph.\n",
                    "Claude: give this draft headings", "SetParagraphStyle",
                    "Claude: I couldn't finish - Writer could not complete the edit."},
        // A discovered operation on the paragraph the instruction was written under.
        FailureCase{"LocalOperation", "First paragraph.\n\nSecond paragraph.\n",
                    "Claude: Align right", "SetBlockAttr", "Claude: I couldn't do that"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quen::e2e::document
