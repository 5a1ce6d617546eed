// Applying review records (tracked changes, comments) and reaching apply through the framework.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apply_test_support.h"
#include "edits.h"
#include "quen/actions/registry.h"
#include "quen/wp/encoding.h"

namespace quen::wp {
namespace {

using ::testing::ElementsAre;
using testing::expect_applied;
using testing::expect_refused;
using testing::TestDoc;
using A = WordProcessorAction;

std::string track(TestDoc& t, const std::string& block, uint64_t start, uint64_t end,
                  qdoc::ChangeKind kind) {
  auto c = t.ctx();
  auto id =
      qdoc::DocMut::track_change(c, qdoc::Region::Body, block, start, end, kind, "ann", "today");
  EXPECT_TRUE(id.has_value());
  t.doc().commit();
  return *id;
}

std::vector<std::string> change_ids(const TestDoc& t) {
  std::vector<std::string> ids;
  for (const auto& change : t.view().changes) ids.push_back(change.id);
  return ids;
}

TEST(ApplyChanges, SettleOrderIsEndToStartWithUnrangedFirst) {
  TestDoc t;
  const auto first = t.add("paragraph", "first block");
  const auto later = t.add("paragraph", "0123456789abcdef");
  const auto in_first = track(t, first, 0, 5, qdoc::ChangeKind::Insertion);
  const auto at_two = track(t, later, 2, 4, qdoc::ChangeKind::Deletion);
  const auto at_nine = track(t, later, 9, 12, qdoc::ChangeKind::Insertion);
  const auto unanchored = track(t, later, 13, 14, qdoc::ChangeKind::Insertion);
  {
    // Strip the anchor of the last change only: its record stays, its range is gone.
    auto c = t.ctx();
    ASSERT_TRUE(qdoc::DocMut::remove_mark(c, later, 13, 14, "insertion"));
    t.doc().commit();
  }
  auto c = t.ctx();
  EXPECT_THAT(detail::changes_from_the_end(c), ElementsAre(unanchored, at_nine, at_two, in_first));
}

TEST(ApplyChanges, AcceptAllAndRejectAllSettleEverything) {
  TestDoc t;
  const auto p = t.add("paragraph", "keep ADD DEL end");
  track(t, p, 5, 9, qdoc::ChangeKind::Insertion);
  track(t, p, 9, 13, qdoc::ChangeKind::Deletion);
  expect_applied(t, A::AcceptChanges{std::nullopt});
  EXPECT_THAT(t.texts(), ElementsAre("keep ADD end"));
  EXPECT_TRUE(change_ids(t).empty());

  TestDoc r;
  const auto q = r.add("paragraph", "keep ADD DEL end");
  track(r, q, 5, 9, qdoc::ChangeKind::Insertion);
  track(r, q, 9, 13, qdoc::ChangeKind::Deletion);
  expect_applied(r, A::RejectChanges{std::nullopt});
  EXPECT_THAT(r.texts(), ElementsAre("keep DEL end"));
}

TEST(ApplyChanges, OneChangeByIdAndStaleIds) {
  TestDoc t;
  const auto p = t.add("paragraph", "abc def");
  const auto one = track(t, p, 0, 3, qdoc::ChangeKind::Deletion);
  const auto two = track(t, p, 4, 7, qdoc::ChangeKind::Deletion);
  expect_applied(t, A::RejectChanges{one});
  EXPECT_THAT(change_ids(t), ElementsAre(two));
  expect_refused(t, A::AcceptChanges{one});
  expect_refused(t, A::RejectChanges{std::string("nope")});
  expect_applied(t, A::AcceptChanges{two});
  EXPECT_THAT(t.texts(), ElementsAre("abc "));
}

TEST(ApplyChanges, AcceptAllWithoutChangesChangesNothing) {
  TestDoc t;
  t.add("paragraph", "plain");
  const auto heads = t.doc().heads();
  expect_applied(t, A::AcceptChanges{std::nullopt});
  EXPECT_EQ(t.doc().heads(), heads);
}

TEST(ApplyComments, AddReplyAndResolve) {
  TestDoc t;
  const auto p = t.add("paragraph", "commented text");
  expect_applied(t, A::AddComment{p, 0, 9, "  Ann ", "2026-01-02", "Why this?"});
  auto view = t.view();
  ASSERT_EQ(view.comments.size(), 1u);
  const auto comment = view.comments[0];
  EXPECT_EQ(comment.author, "  Ann ");
  EXPECT_EQ(comment.date, "2026-01-02");
  ASSERT_EQ(comment.blocks.size(), 1u);
  EXPECT_EQ(comment.blocks[0].text, "Why this?");
  ASSERT_TRUE(comment.anchor.has_value());
  EXPECT_EQ(comment.anchor->block, p);
  EXPECT_EQ(comment.anchor->start, 0u);
  EXPECT_EQ(comment.anchor->end, 9u);

  expect_applied(t, A::ReplyToComment{comment.id, "Bob", "", "Because."});
  view = t.view();
  ASSERT_EQ(view.comments[0].replies.size(), 1u);
  EXPECT_EQ(view.comments[0].replies[0].author, "Bob");

  expect_applied(t, A::ResolveComment{comment.id});
  view = t.view();
  EXPECT_TRUE(view.comments.empty());
  const auto blocks = t.blocks();
  for (const auto& mark : blocks[0].marks) EXPECT_NE(mark.name, "comment");
  EXPECT_TRUE(qdoc::model::comment_reply_ids(t.doc(), t.handle(), comment.id).empty());
  // Resolved comments are no longer targets.
  expect_refused(t, A::ResolveComment{comment.id});
  expect_refused(t, A::ReplyToComment{comment.id, "Bob", "", "again"});
}

TEST(ApplyComments, RefusesBadRangesAuthorsAndTexts) {
  TestDoc t;
  const auto p = t.add("paragraph", "abcdef");
  const auto h = t.add("paragraph", "header", qdoc::Region::Header);
  expect_refused(t, A::AddComment{p, 3, 3, "Ann", "", "x"});
  expect_refused(t, A::AddComment{p, 3, 7, "Ann", "", "x"});
  expect_refused(t, A::AddComment{h, 0, 2, "Ann", "", "x"});
  expect_refused(t, A::AddComment{p, 0, 2, " \t\u3000", "", "x"});
  expect_refused(t, A::AddComment{p, 0, 2, std::string(257, 'a'), "", "x"});
  expect_refused(t, A::AddComment{p, 0, 2, "Ann", std::string(129, 'd'), "x"});
  expect_refused(t, A::AddComment{p, 0, 2, "Ann", "", std::string(1'000'001, 'x')});
  expect_applied(t, A::AddComment{p, 0, 2, std::string(256, 'a'), std::string(128, 'd'), ""});
  expect_refused(t, A::ResolveComment{""});
  expect_refused(t, A::ReplyToComment{"missing", "Ann", "", "x"});
  const auto id = t.view().comments[0].id;
  expect_refused(t, A::ReplyToComment{id, "   ", "", "x"});
}

TEST(ApplyThroughFramework, DecodedRecordsApplyToTheDocument) {
  TestDoc t;
  const auto p = t.add("paragraph", "hello");
  actions::ActionRegistry registry;
  register_word_processor_actions(registry);
  ASSERT_TRUE(registry.knows_kind(kActionKind));

  auto decoded = registry.decode(encode(A::SpliceText{Region::Body, p, 5, 0, " world"}));
  ASSERT_TRUE(decoded.has_value());
  ASSERT_TRUE((*decoded)->apply(actions::DocumentRef(t.doc())).has_value());
  t.doc().commit();
  EXPECT_THAT(t.texts(), ElementsAre("hello world"));

  auto stale = registry.decode(encode(A::RemoveBlocks{{"gone"}}));
  ASSERT_TRUE(stale.has_value());
  auto refused = (*stale)->apply(actions::DocumentRef(t.doc()));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), kActionRefused);

  // A document of another type is not a word-processor document.
  int not_a_document = 0;
  auto wrong = (*stale)->apply(actions::DocumentRef(not_a_document));
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().message(), kDocumentUnavailable);
}

}  // namespace
}  // namespace quen::wp
