#include "quen/agent/document/instruction.h"

#include <gtest/gtest.h>

#include "test_blocks.h"

namespace quen::agent {
namespace {

using testing_blocks::blocks;

struct InstructionCase {
  std::string kind;
  std::string text;
  std::optional<std::string> expected;
};

class FindInstructionTest : public testing::TestWithParam<InstructionCase> {};

TEST_P(FindInstructionTest, ReadsOneParagraph) {
  const auto& c = GetParam();
  auto found = find_instruction(blocks({{c.kind, c.text}}), "Claude");
  if (!c.expected) {
    EXPECT_FALSE(found) << c.text;
    return;
  }
  ASSERT_TRUE(found) << c.text;
  EXPECT_EQ(found->text, *c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, FindInstructionTest,
    testing::Values(InstructionCase{"paragraph", "Claude: Turn the bullets into a table",
                                    "turn the bullets into a table"},
                    InstructionCase{"paragraph", "  CLAUDE:make it bold \u00a0", "make it bold"},
                    InstructionCase{"paragraph", "Claude:", ""},
                    InstructionCase{"paragraph", "\u2003claude:   \t", ""},
                    InstructionCase{"paragraph", "Claude - do it", std::nullopt},
                    InstructionCase{"paragraph", "Claude : do it", std::nullopt},
                    InstructionCase{"paragraph", "Hey Claude: do it", std::nullopt},
                    InstructionCase{"list_item", "Claude: do it", std::nullopt},
                    InstructionCase{"heading", "Claude: do it", std::nullopt},
                    InstructionCase{"cell", "Claude: do it", std::nullopt},
                    // Lower-casing covers the whole text, not only ASCII.
                    InstructionCase{"paragraph", "Claude: ÉCRIS UN TITRE", "écris un titre"}));

TEST(FindInstructionTest, FirstMatchingParagraphWinsAndNameIsCaseFree) {
  auto doc = blocks({{"list_item", "Ada: no"},
                     {"paragraph", "intro"},
                     {"paragraph", "ADA: first"},
                     {"paragraph", "Ada: second"}});
  auto found = find_instruction(doc, "ada");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->index, 2u);
  EXPECT_EQ(found->text, "first");
}

TEST(InstructionMemoryTest, ZeroSettleActsOnFirstSight) {
  InstructionMemory memory;
  EXPECT_TRUE(memory.ready("b1", "Claude: x", Instant{}, Duration::zero()));
}

TEST(InstructionMemoryTest, SettleWaitsForTheSameTextAfterTheLastLook) {
  using std::chrono::milliseconds;
  InstructionMemory memory;
  const Duration settle = milliseconds(500);
  Instant t0{};
  EXPECT_FALSE(memory.ready("b1", "Claude: ta", t0, settle));
  // The text changed: the wait starts again.
  EXPECT_FALSE(memory.ready("b1", "Claude: table", t0 + milliseconds(600), settle));
  // Unchanged but too soon: recorded again, so the wait restarts from this look.
  EXPECT_FALSE(memory.ready("b1", "Claude: table", t0 + milliseconds(900), settle));
  EXPECT_FALSE(memory.settled("b1", "Claude: table", t0 + milliseconds(1300), settle));
  // A quiet look does not restart the wait.
  EXPECT_TRUE(memory.settled("b1", "Claude: table", t0 + milliseconds(1400), settle));
  EXPECT_TRUE(memory.ready("b1", "Claude: table", t0 + milliseconds(1400), settle));
}

TEST(InstructionMemoryTest, HandledBlocksStayHandled) {
  InstructionMemory memory;
  EXPECT_FALSE(memory.ready("b1", "t", Instant{}, std::chrono::seconds(1)));
  EXPECT_TRUE(memory.has_pending());
  memory.mark_handled("b1");
  EXPECT_TRUE(memory.handled("b1"));
  EXPECT_FALSE(memory.has_pending());
  EXPECT_FALSE(memory.handled("b2"));
}

}  // namespace
}  // namespace quen::agent
