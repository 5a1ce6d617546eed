// Applying the records that edit text: splices, selections, marks and pasted fragments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apply_test_support.h"
#include "safe_limits.h"

namespace quen::wp {
namespace {

using ::testing::ElementsAre;
using testing::expect_applied;
using testing::expect_refused;
using testing::TestDoc;
using A = WordProcessorAction;

TEST(ApplyOpen, ADocumentWithoutTheLayoutIsUnavailable) {
  automerge::Document empty(testing::actor("x"));
  Status status = apply(A::InsertParagraph{"b", "x"}, empty);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), kDocumentUnavailable);
  EXPECT_EQ(empty.pending_ops(), 0u);
}

TEST(ApplySplice, InsertsDeletesAndAppendsInCharacters) {
  TestDoc t;
  const auto b = t.add("paragraph", "héllo world");
  expect_applied(t, A::SpliceText{Region::Body, b, 1, 4, "ey"});
  EXPECT_THAT(t.texts(), ElementsAre("hey world"));
  // At the very end with nothing deleted appends.
  expect_applied(t, A::SpliceText{Region::Body, b, 9, 0, "!"});
  EXPECT_THAT(t.texts(), ElementsAre("hey world!"));
}

TEST(ApplySplice, RefusesStaleTargetsAndOutOfRangeCounts) {
  TestDoc t;
  const auto b = t.add("paragraph", "abcd");
  expect_refused(t, A::SpliceText{Region::Body, "missing", 0, 0, "x"});
  expect_refused(t, A::SpliceText{Region::Body, b, 5, 0, "x"});
  // Two characters remain after offset 2: deleting three is one too many.
  expect_refused(t, A::SpliceText{Region::Body, b, 2, 3, ""});
  expect_refused(t, A::SpliceText{Region::Body, b, 0, 0, std::string(1'000'001, 'x')});
  // The block is in the Body, not in the Header.
  expect_refused(t, A::SpliceText{Region::Header, b, 0, 0, "x"});
}

TEST(ApplySplice, HeaderWithoutItsMapIsStale) {
  TestDoc t;
  const auto h = t.add("paragraph", "title", qdoc::Region::Header);
  expect_applied(t, A::SpliceText{Region::Header, h, 5, 0, "!"});
  EXPECT_THAT(t.texts(qdoc::Region::Header), ElementsAre("title!"));
  ASSERT_TRUE(t.doc().erase(automerge::ObjId::root(), std::string("header")));
  t.doc().commit();
  expect_refused(t, A::SpliceText{Region::Header, h, 0, 0, "x"});
}

TEST(LongText, CountsCharactersNotBytes) {
  std::string text;
  for (int i = 0; i < 1'000'000; ++i) text += "\xc3\xa9";  // two bytes each
  EXPECT_TRUE(detail::is_long_text(text));
  text += "x";
  EXPECT_FALSE(detail::is_long_text(text));
}

TEST(ApplyReplaceSelection, WithinOneBlockSplices) {
  TestDoc t;
  const auto b = t.add("paragraph", "one two three");
  expect_applied(t, A::ReplaceSelection{Region::Body, b, 4, b, 7, "2"});
  EXPECT_THAT(t.texts(), ElementsAre("one 2 three"));
  // An empty replacement deletes.
  expect_applied(t, A::ReplaceSelection{Region::Body, b, 3, b, 5, ""});
  EXPECT_THAT(t.texts(), ElementsAre("one three"));
}

TEST(ApplyReplaceSelection, AcrossBlocksJoinsTheEndBlocksTail) {
  TestDoc t;
  const auto a = t.add("paragraph", "alpha");
  const auto b = t.add("paragraph", "bravo");
  const auto c = t.add("paragraph", "charlie");
  const auto d = t.add("paragraph", "delta");
  expect_applied(t, A::ReplaceSelection{Region::Body, a, 2, c, 4, "--"});
  EXPECT_THAT(t.texts(), ElementsAre("al--lie", "delta"));
  EXPECT_FALSE(t.block(b).has_value());
  EXPECT_TRUE(t.block(d).has_value());
}

TEST(ApplyReplaceSelection, RefusesBackwardsAndOutOfRangeSelections) {
  TestDoc t;
  const auto a = t.add("paragraph", "alpha");
  const auto b = t.add("paragraph", "bravo");
  expect_refused(t, A::ReplaceSelection{Region::Body, b, 0, a, 1, ""});  // end before start
  expect_refused(t, A::ReplaceSelection{Region::Body, a, 3, a, 2, ""});  // start > end
  expect_refused(t, A::ReplaceSelection{Region::Body, a, 6, b, 0, ""});
  expect_refused(t, A::ReplaceSelection{Region::Body, a, 0, b, 6, ""});
  expect_refused(t, A::ReplaceSelection{Region::Body, a, 0, "gone", 0, ""});
}

std::vector<qdoc::InlineMark> marks_named(const qdoc::Block& block, std::string_view name) {
  std::vector<qdoc::InlineMark> out;
  for (const auto& mark : block.marks) {
    if (mark.name == name) out.push_back(mark);
  }
  return out;
}

TEST(ApplySetMark, SetsClearsAndReplacesMarks) {
  TestDoc t;
  const auto a = t.add("paragraph", "bold text here");
  expect_applied(t, A::SetMark{Region::Body, {{a, 0, 4}}, "bold", MarkValue::Bool(true), {}});
  EXPECT_THAT(marks_named(*t.block(a), "bold"), ElementsAre(qdoc::InlineMark{"bold", true, 0, 4}));
  // Setting italic while clearing bold over the same span.
  expect_applied(t,
                 A::SetMark{Region::Body, {{a, 0, 4}}, "italic", MarkValue::Bool(true), {"bold"}});
  EXPECT_TRUE(marks_named(*t.block(a), "bold").empty());
  EXPECT_EQ(marks_named(*t.block(a), "italic").size(), 1u);
  // No value removes the mark.
  expect_applied(t, A::SetMark{Region::Body, {{a, 0, 4}}, "italic", std::nullopt, {}});
  EXPECT_TRUE(marks_named(*t.block(a), "italic").empty());
}

TEST(ApplySetMark, LinksFollowTheHyperlinkRule) {
  TestDoc t;
  const auto a = t.add("paragraph", "see the site");
  expect_refused(t, A::SetMark{Region::Body, {{a, 8, 12}}, "link", MarkValue::Bool(true), {}});
  expect_refused(t, A::SetMark{Region::Body, {{a, 8, 12}}, "link", MarkValue::Int(1), {}});
  expect_refused(
      t, A::SetMark{Region::Body, {{a, 8, 12}}, "link", MarkValue::Str("http://example.com"), {}});
  expect_applied(
      t,
      A::SetMark{Region::Body, {{a, 8, 12}}, "link", MarkValue::Str("https://example.com/x"), {}});
  EXPECT_THAT(marks_named(*t.block(a), "link"),
              ElementsAre(qdoc::InlineMark{"link", std::string("https://example.com/x"), 8, 12}));
  // Without a value the link is removed.
  expect_applied(t, A::SetMark{Region::Body, {{a, 0, 12}}, "link", std::nullopt, {}});
  EXPECT_TRUE(marks_named(*t.block(a), "link").empty());
}

TEST(ApplySetMark, RefusesBadSpansAndNames) {
  TestDoc t;
  const auto a = t.add("paragraph", "abcdef");
  const auto bold = MarkValue::Bool(true);
  expect_refused(t, A::SetMark{Region::Body, {{a, 2, 2}}, "bold", bold, {}});  // empty span
  expect_refused(t, A::SetMark{Region::Body, {{a, 2, 7}}, "bold", bold, {}});
  expect_refused(t, A::SetMark{Region::Body, {}, "bold", bold, {}});
  expect_refused(t, A::SetMark{Region::Body, {{"x", 0, 1}}, "bold", bold, {}});
  expect_refused(t, A::SetMark{Region::Body, {{a, 0, 1}}, "bo ld", bold, {}});
  expect_refused(t, A::SetMark{Region::Body, {{a, 0, 1}}, "bold", bold, {"ok", "not.ok"}});
  expect_refused(t, A::SetMark{Region::Body, {{a, 0, 1}}, std::string(129, 'b'), bold, {}});
  std::vector<Span> many(10'001, Span{a, 0, 1});
  expect_refused(t, A::SetMark{Region::Body, many, "bold", bold, {}});
  many.pop_back();
  expect_applied(t, A::SetMark{Region::Body, many, "bold", bold, {}});
}

TEST(ApplyPasteFragment, TwoBlocksIntoTheMiddleOfAParagraph) {
  TestDoc t;
  const auto p = t.add("paragraph", "Hello world");
  const auto after = t.add("paragraph", "next");
  A::PasteFragment paste{Region::Body, p, 6, p, 6, {}, false};
  paste.blocks.push_back(ClipBlock{
      "heading", "big ", {{0, 3, "bold", MarkValue::Bool(true)}}, 1, std::nullopt, std::nullopt});
  paste.blocks.push_back(ClipBlock{"list_item", "item ", {}, 2, true, std::string("center")});
  expect_applied(t, paste);
  const auto blocks = t.blocks();
  ASSERT_EQ(blocks.size(), 3u);
  // The first clip joins the paragraph and keeps its kind without adopt_first_style.
  EXPECT_EQ(blocks[0].id, p);
  EXPECT_EQ(blocks[0].text, "Hello big ");
  EXPECT_EQ(blocks[0].kind, "paragraph");
  EXPECT_THAT(marks_named(blocks[0], "bold"), ElementsAre(qdoc::InlineMark{"bold", true, 6, 9}));
  // The paragraph's tail follows the second clip's text, in a block of the second clip's kind.
  EXPECT_EQ(blocks[1].text, "item world");
  EXPECT_EQ(blocks[1].kind, "list_item");
  EXPECT_EQ(testing::attr_of(blocks[1], "level"), qdoc::AttrValue(int64_t{2}));
  EXPECT_EQ(testing::attr_of(blocks[1], "ordered"), qdoc::AttrValue(true));
  EXPECT_EQ(testing::attr_of(blocks[1], "align"), qdoc::AttrValue(std::string("center")));
  EXPECT_EQ(blocks[2].id, after);
}

TEST(ApplyPasteFragment, ReplacesASelectionAndCanAdoptTheFirstStyle) {
  TestDoc t;
  const auto a = t.add("paragraph", "keep DROP");
  const auto b = t.add("paragraph", "DROP tail");
  A::PasteFragment paste{Region::Body, a, 5, b, 4, {}, true};
  paste.blocks.push_back(ClipBlock{"heading", "X", {}, 2, std::nullopt, std::nullopt});
  expect_applied(t, paste);
  const auto blocks = t.blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].text, "keep X tail");
  EXPECT_EQ(blocks[0].kind, "heading");
  EXPECT_EQ(testing::attr_of(blocks[0], "level"), qdoc::AttrValue(int64_t{2}));
}

TEST(ApplyPasteFragment, RefusesBadClips) {
  TestDoc t;
  const auto a = t.add("paragraph", "text");
  auto paste_of = [&](ClipBlock clip) {
    return A::PasteFragment{Region::Body, a, 0, a, 0, {std::move(clip)}, false};
  };
  expect_refused(t, A::PasteFragment{Region::Body, a, 0, a, 0, {}, false});
  expect_refused(t, paste_of(ClipBlock{"bad kind", "x", {}, {}, {}, {}}));
  expect_refused(t, paste_of(ClipBlock{"paragraph", "x", {}, 10, {}, {}}));
  expect_refused(t, paste_of(ClipBlock{
                        "paragraph", "ab", {{1, 3, "bold", MarkValue::Bool(true)}}, {}, {}, {}}));
  expect_refused(t, paste_of(ClipBlock{
                        "paragraph", "ab", {{1, 1, "bold", MarkValue::Bool(true)}}, {}, {}, {}}));
  expect_refused(
      t, A::PasteFragment{
             Region::Body, a, 5, a, 5, {ClipBlock{"paragraph", "x", {}, {}, {}, {}}}, false});
}

}  // namespace
}  // namespace quen::wp
