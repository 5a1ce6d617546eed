#include "quen/agent/document/instruction.h"

#include <gtest/gtest.h>

#include "quen/base/unicode.h"
#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/id_gen.h"
#include "quen/qdoc/model.h"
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
                                    "Turn the bullets into a table"},
                    InstructionCase{"paragraph", "  CLAUDE:make it bold \u00a0", "make it bold"},
                    InstructionCase{"paragraph", "Claude:", ""},
                    InstructionCase{"paragraph", "\u2003claude:   \t", ""},
                    InstructionCase{"paragraph", "Claude - do it", std::nullopt},
                    InstructionCase{"paragraph", "Claude : do it", std::nullopt},
                    InstructionCase{"paragraph", "Hey Claude: do it", std::nullopt},
                    InstructionCase{"list_item", "Claude: do it", std::nullopt},
                    InstructionCase{"heading", "Claude: do it", std::nullopt},
                    InstructionCase{"cell", "Claude: do it", std::nullopt},
                    // The name is recognised in any letter case; the request keeps the person's.
                    InstructionCase{"paragraph", "cLaUdE: Écris « Où est la Gare »",
                                    "Écris « Où est la Gare »"},
                    InstructionCase{"paragraph", "Claud", std::nullopt},
                    InstructionCase{"paragraph", "Claude", std::nullopt}));

TEST(FindInstructionTest, FirstMatchingParagraphWinsAndNameIsCaseFree) {
  auto doc = blocks({{"list_item", "Ada: no"},
                     {"paragraph", "intro"},
                     {"paragraph", "ADA: first"},
                     {"paragraph", "Ada: second"}});
  auto found = find_instruction(doc, "ada");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->index, 2u);
  EXPECT_EQ(found->text, "first");
  auto all = find_instructions(doc, "ada");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].index, 3u);
  EXPECT_EQ(all[1].text, "second");
}

// A document with one paragraph per text; the texts listed in `agent_wrote` are written and
// marked as the agent does with its own words.
struct MarkedDocument {
  automerge::Document doc{automerge::ActorId()};
  std::vector<qdoc::Block> body;
};
MarkedDocument marked_document(const std::vector<std::pair<std::string, std::string>>& texts) {
  MarkedDocument out;
  auto doc = qdoc::model::new_document(automerge::ActorId::random());
  EXPECT_TRUE(doc);
  out.doc = std::move(*doc);
  auto handle = qdoc::model::open(out.doc);
  EXPECT_TRUE(handle);
  auto ids = qdoc::IdGen::with_prefix("t");
  qdoc::MutCtx ctx{out.doc, *handle, ids};
  std::optional<std::string> previous;
  for (const auto& [author, text] : texts) {
    auto block = qdoc::DocMut::insert_block(
        ctx, previous ? std::optional<std::string_view>(*previous) : std::nullopt,
        qdoc::kParagraph);
    EXPECT_TRUE(block);
    EXPECT_TRUE(qdoc::DocMut::splice_text(ctx, *block, 0, 0, text));
    if (!author.empty()) {
      EXPECT_TRUE(qdoc::DocMut::stage_mark(ctx, qdoc::Region::Body, *block, 0,
                                           unicode::scalar_count(text), "author",
                                           qdoc::AttrValue(author)));
    }
    previous = *block;
  }
  out.doc.commit();
  out.body = qdoc::model::materialize_region(out.doc, *handle, qdoc::Region::Body);
  return out;
}

TEST(PeopleInstructionsTest, TheAgentsOwnParagraphsAskNothing) {
  auto marked = marked_document({{"", "Claude: frobnicate the widgets"},
                                 {"Claude", "Claude: I can't \"frobnicate the widgets\"."},
                                 {"bob", "Claude: insert a page break"},
                                 {"Claudia", "Claude: make it bold"}});
  EXPECT_FALSE(written_by(marked.doc, marked.body[0].id, "Claude"));
  EXPECT_TRUE(written_by(marked.doc, marked.body[1].id, "Claude"));
  EXPECT_FALSE(written_by(marked.doc, marked.body[2].id, "Claude"));
  EXPECT_FALSE(written_by(marked.doc, "no-such-block", "Claude"));
  auto found = find_people_instructions(marked.doc, marked.body, "Claude");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].index, 0u);
  EXPECT_EQ(found[1].index, 2u);
  EXPECT_EQ(found[2].index, 3u);
}

TEST(InstructionMemoryTest, ForgetsWaitingParagraphsThatAreGone) {
  InstructionMemory memory;
  EXPECT_FALSE(memory.ready("b1", "Claude: x", Instant{}, std::chrono::seconds(1)));
  EXPECT_FALSE(memory.ready("b2", "Claude: y", Instant{}, std::chrono::seconds(1)));
  memory.keep_pending_only({"b2"});
  EXPECT_TRUE(memory.has_pending());
  memory.keep_pending_only({});
  EXPECT_FALSE(memory.has_pending());
}

TEST(InstructionMemoryTest, KeepsTheAgentsOwnParagraphsUntilTheirTextChanges) {
  InstructionMemory memory;
  EXPECT_FALSE(memory.known_own("b1", "Claude: I can't \"x\"."));
  memory.note_own("b1", "Claude: I can't \"x\".");
  memory.note_own("b2", "Claude: done.");
  EXPECT_TRUE(memory.known_own("b1", "Claude: I can't \"x\"."));
  // A person rewrote the paragraph: who wrote it is looked up again.
  EXPECT_FALSE(memory.known_own("b1", "Claude: now do y"));
  // The paragraph is no longer addressed to the agent: forgotten, so that it is looked up again
  // should it become addressed once more.
  memory.note_own("b1", "Claude: I can't \"x\".");
  memory.forget_own("b1");
  EXPECT_FALSE(memory.known_own("b1", "Claude: I can't \"x\"."));
  EXPECT_TRUE(memory.known_own("b2", "Claude: done."));
  memory.note_own("b1", "Claude: I can't \"x\".");
  memory.keep_own_only_where([](const std::string& id) { return id == "b2"; });
  EXPECT_FALSE(memory.known_own("b1", "Claude: I can't \"x\"."));
  EXPECT_TRUE(memory.known_own("b2", "Claude: done."));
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
