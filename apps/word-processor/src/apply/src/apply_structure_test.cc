// Applying the records that add, split, restructure or remove blocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apply_test_support.h"
#include "quen/qdoc/blobstore.h"
#include "table_cells.h"

namespace quen::wp {
namespace {

using testing::attr_of;
using ::testing::ElementsAre;
using testing::expect_applied;
using testing::expect_refused;
using testing::TestDoc;
using A = WordProcessorAction;
using V = qdoc::AttrValue;

// Cells of every table as "row,col" in document order, with the table id of the first cell.
struct Cells {
  std::string table;
  std::vector<std::string> coordinates;
};
Cells cells_of(const TestDoc& t) {
  Cells out;
  for (const auto& block : t.blocks()) {
    if (block.kind != "cell") continue;
    if (out.table.empty()) out.table = std::get<std::string>(block.attrs.at("table"));
    out.coordinates.push_back(fmt::format("{},{}", std::get<int64_t>(block.attrs.at("row")),
                                          std::get<int64_t>(block.attrs.at("col"))));
  }
  return out;
}

TEST(ApplyInsertTable, CellsFollowTheAnchorInRowMajorOrder) {
  TestDoc t;
  const auto a = t.add("paragraph", "before");
  const auto z = t.add("paragraph", "after");
  expect_applied(t, A::InsertTable{a, 2, 3});
  const auto blocks = t.blocks();
  ASSERT_EQ(blocks.size(), 8u);
  EXPECT_EQ(blocks.front().id, a);
  EXPECT_EQ(blocks.back().id, z);
  EXPECT_THAT(cells_of(t).coordinates, ElementsAre("0,0", "0,1", "0,2", "1,0", "1,1", "1,2"));
  EXPECT_FALSE(cells_of(t).table.empty());
}

TEST(ApplyInsertTable, HundredByHundredMakesTenThousandCells) {
  TestDoc t;
  const auto a = t.add("paragraph", "x");
  expect_applied(t, A::InsertTable{a, 100, 100});
  const auto cells = cells_of(t).coordinates;
  ASSERT_EQ(cells.size(), 10'000u);
  EXPECT_EQ(cells[0], "0,0");
  EXPECT_EQ(cells[99], "0,99");
  EXPECT_EQ(cells[100], "1,0");
  EXPECT_EQ(cells[9'999], "99,99");
}

TEST(ApplyInsertTable, RefusesBadSizesAndAnchors) {
  TestDoc t;
  const auto a = t.add("paragraph", "x");
  const auto h = t.add("paragraph", "head", qdoc::Region::Header);
  expect_refused(t, A::InsertTable{a, 0, 2});
  expect_refused(t, A::InsertTable{a, 2, 101});
  expect_refused(t, A::InsertTable{"", 2, 2});
  expect_refused(t, A::InsertTable{h, 2, 2});
}

class EditTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = t_.add("paragraph", "before");
    after_ = t_.add("paragraph", "after");
    expect_applied(t_, A::InsertTable{before_, 2, 2});
    table_ = cells_of(t_).table;
  }
  detail::TableGrid grid() { return detail::table_grid(t_.blocks(), table_); }
  // Every cell's coordinates, in document order.
  std::vector<std::string> coordinates() { return cells_of(t_).coordinates; }

  TestDoc t_;
  std::string before_, after_, table_;
};

TEST_F(EditTableTest, InsertRowAtTheTopMiddleAndEnd) {
  expect_applied(t_, A::EditTable{table_, TableEdit::InsertRow{0}});
  EXPECT_THAT(coordinates(), ElementsAre("0,0", "0,1", "1,0", "1,1", "2,0", "2,1"));
  EXPECT_EQ(t_.blocks().front().id, before_);
  expect_applied(t_, A::EditTable{table_, TableEdit::InsertRow{3}});
  EXPECT_THAT(coordinates(), ElementsAre("0,0", "0,1", "1,0", "1,1", "2,0", "2,1", "3,0", "3,1"));
  expect_applied(t_, A::EditTable{table_, TableEdit::InsertRow{2}});
  EXPECT_THAT(coordinates(),
              ElementsAre("0,0", "0,1", "1,0", "1,1", "2,0", "2,1", "3,0", "3,1", "4,0", "4,1"));
  EXPECT_EQ(t_.blocks().back().id, after_);
  expect_refused(t_, A::EditTable{table_, TableEdit::InsertRow{6}});
}

TEST_F(EditTableTest, InsertColumnKeepsRowsTogether) {
  expect_applied(t_, A::EditTable{table_, TableEdit::InsertColumn{0}});
  EXPECT_THAT(coordinates(), ElementsAre("0,0", "0,1", "0,2", "1,0", "1,1", "1,2"));
  expect_applied(t_, A::EditTable{table_, TableEdit::InsertColumn{3}});
  EXPECT_THAT(coordinates(), ElementsAre("0,0", "0,1", "0,2", "0,3", "1,0", "1,1", "1,2", "1,3"));
  EXPECT_TRUE(grid().is_full());
  expect_refused(t_, A::EditTable{table_, TableEdit::InsertColumn{5}});
}

TEST_F(EditTableTest, DeleteRowAndColumnRenumber) {
  expect_applied(t_, A::EditTable{table_, TableEdit::InsertRow{2}});
  expect_applied(t_, A::EditTable{table_, TableEdit::DeleteRow{0}});
  EXPECT_THAT(coordinates(), ElementsAre("0,0", "0,1", "1,0", "1,1"));
  expect_applied(t_, A::EditTable{table_, TableEdit::DeleteColumn{0}});
  EXPECT_THAT(coordinates(), ElementsAre("0,0", "1,0"));
  expect_refused(t_, A::EditTable{table_, TableEdit::DeleteColumn{1}});
  expect_refused(t_, A::EditTable{table_, TableEdit::DeleteRow{2}});
  // The last column goes with the whole table.
  expect_applied(t_, A::EditTable{table_, TableEdit::DeleteColumn{0}});
  EXPECT_TRUE(coordinates().empty());
}

TEST_F(EditTableTest, DeleteRowOfAOneRowTableRemovesTheTable) {
  expect_applied(t_, A::EditTable{table_, TableEdit::DeleteRow{1}});
  EXPECT_THAT(coordinates(), ElementsAre("0,0", "0,1"));
  expect_applied(t_, A::EditTable{table_, TableEdit::DeleteRow{0}});
  EXPECT_TRUE(coordinates().empty());
  EXPECT_THAT(t_.texts(), ElementsAre("before", "after"));
  // The table is gone: any further edit is stale.
  expect_refused(t_, A::EditTable{table_, TableEdit::Delete{}});
}

TEST_F(EditTableTest, DeleteRemovesEveryCell) {
  expect_applied(t_, A::EditTable{table_, TableEdit::Delete{}});
  EXPECT_TRUE(coordinates().empty());
}

TEST_F(EditTableTest, RefusesGridsWithHolesAndFullTables) {
  expect_refused(t_, A::EditTable{"", TableEdit::Delete{}});
  expect_refused(t_, A::EditTable{"no-such-table", TableEdit::Delete{}});
  // A cell pushed to column 5 leaves holes in the grid.
  t_.attr(grid().cells.back().block, "col", int64_t{5});
  expect_refused(t_, A::EditTable{table_, TableEdit::Delete{}});

  TestDoc tall;
  const auto a = tall.add("paragraph", "x");
  expect_applied(tall, A::InsertTable{a, 100, 1});
  const auto id = cells_of(tall).table;
  expect_refused(tall, A::EditTable{id, TableEdit::InsertRow{100}});
  expect_applied(tall, A::EditTable{id, TableEdit::InsertColumn{1}});
}

// Counting cells is not checking the grid: two cells at one place hide the missing one.
TEST_F(EditTableTest, RefusesACellCountThatHidesAHole) {
  // 2x2 becomes (0,0) (0,1) (1,0) (1,0): four cells, one place empty.
  t_.attr(grid().cells.back().block, "col", int64_t{0});
  EXPECT_FALSE(grid().is_full());
  for (const auto& edit :
       {TableEdit{TableEdit::InsertRow{1}}, TableEdit{TableEdit::InsertColumn{1}},
        TableEdit{TableEdit::DeleteRow{0}}}) {
    expect_refused(t_, A::EditTable{table_, edit});
  }
  // Nothing landed at the top of the document.
  EXPECT_EQ(t_.blocks().front().id, before_);
}

TEST(ApplyInsertImage, StoresTheBytesAndSplitsTheParagraph) {
  TestDoc t;
  const auto p = t.add("paragraph", "left|right");
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  expect_applied(t, A::InsertImage{p, 5, bytes, 640, std::nullopt});
  const auto blocks = t.blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].text, "left|");
  EXPECT_EQ(blocks[1].kind, "image");
  const std::string hash = qdoc::blobstore::content_hash(bytes);
  EXPECT_EQ(attr_of(blocks[1], "blob"), V(hash));
  EXPECT_EQ(attr_of(blocks[1], "width"), V(int64_t{640}));
  EXPECT_EQ(attr_of(blocks[1], "height"), V(std::string("<missing>")));
  EXPECT_EQ(blocks[2].kind, "paragraph");
  EXPECT_EQ(blocks[2].text, "right");
  EXPECT_EQ(qdoc::blobstore::get_from_document(t.doc(), hash), bytes);
}

TEST(ApplyInsertImage, RefusesEmptyOrOversizedInput) {
  TestDoc t;
  const auto p = t.add("paragraph", "abc");
  expect_refused(t, A::InsertImage{p, 0, {}, std::nullopt, std::nullopt});
  expect_refused(t, A::InsertImage{p, 4, {1}, std::nullopt, std::nullopt});
  expect_refused(t, A::InsertImage{p, 0, {1}, 0, std::nullopt});
  expect_refused(t, A::InsertImage{p, 0, {1}, std::nullopt, 100'001});
  expect_refused(
      t, A::InsertImage{p, 0, std::vector<uint8_t>(67'108'865, 0), std::nullopt, std::nullopt});
}

TEST(ApplyInsertImage, TheLargestImageFits) {
  TestDoc t;
  const auto p = t.add("paragraph", "x");
  const auto before = t.blocks().size();
  std::vector<uint8_t> bytes(67'108'864, 7);
  ASSERT_TRUE(apply(A::InsertImage{p, 1, std::move(bytes), std::nullopt, std::nullopt}, t.doc()));
  EXPECT_EQ(t.blocks().size(), before + 2);
}

TEST(ApplyPageBreak, MovesTheTailToAParagraphThatBreaksThePage) {
  TestDoc t;
  const auto p = t.add("heading", "Chapter one");
  expect_applied(t, A::InsertPageBreak{Region::Body, p, 7});
  const auto blocks = t.blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].text, "Chapter");
  EXPECT_EQ(blocks[1].text, " one");
  EXPECT_EQ(blocks[1].kind, "paragraph");
  EXPECT_EQ(attr_of(blocks[1], "page_break_before"), V(true));
  expect_refused(t, A::InsertPageBreak{Region::Body, p, 8});
  expect_refused(t, A::InsertPageBreak{Region::Footer, p, 0});
}

TEST(ApplySplitBlock, SplitsIntoTheGivenKind) {
  TestDoc t;
  const auto p = t.add("list_item", "first second");
  expect_applied(t, A::SplitBlock{Region::Body, p, 6, "list_item", true});
  const auto blocks = t.blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].text, "first ");
  EXPECT_EQ(blocks[1].text, "second");
  EXPECT_EQ(blocks[1].kind, "list_item");
  EXPECT_EQ(attr_of(blocks[1], "ordered"), V(true));
  // Splitting at the end makes an empty block.
  expect_applied(t, A::SplitBlock{Region::Body, blocks[1].id, 6, "paragraph", std::nullopt});
  EXPECT_THAT(t.texts(), ElementsAre("first ", "second", ""));
  expect_refused(t, A::SplitBlock{Region::Body, p, 0, "heading", std::nullopt});
}

TEST(ApplyInsertField, OnlyPageNumbers) {
  TestDoc t;
  const auto f = t.add("paragraph", "Page ", qdoc::Region::Footer);
  expect_applied(t, A::InsertField{Region::Footer, f, 5, "page-number"});
  ASSERT_EQ(t.view().fields.size(), 1u);
  EXPECT_EQ(t.view().fields[0].kind, "page-number");
  expect_refused(t, A::InsertField{Region::Footer, f, 0, "date"});
  expect_refused(t, A::InsertField{Region::Body, f, 0, "page-number"});
}

TEST(ApplyGenerateToc, WritesIndentedLinesAtTheStartAndReplacesOldOnes) {
  TestDoc t;
  const auto intro = t.add("paragraph", "intro");
  const auto h1 = t.add("heading", "One");
  const auto h2 = t.add("heading", "Two");
  expect_applied(t, A::GenerateToc{{{h1, 1, "  One  ", std::nullopt}, {h2, 3, "Two", 7}}});
  auto blocks = t.blocks();
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[0].text, "One");
  EXPECT_EQ(blocks[1].text, "    Two .......... 7");
  EXPECT_EQ(attr_of(blocks[1], "toc"), V(true));
  EXPECT_EQ(attr_of(blocks[1], "toc_level"), V(int64_t{3}));
  EXPECT_EQ(attr_of(blocks[1], "toc_heading"), V(h2));
  EXPECT_EQ(blocks[2].id, intro);

  // A second table of contents replaces the first.
  expect_applied(t, A::GenerateToc{{{h2, 2, "Two", std::nullopt}}});
  EXPECT_THAT(t.texts(), ElementsAre("  Two", "intro", "One", "Two"));
}

TEST(ApplyGenerateToc, RefusesBadEntries) {
  TestDoc t;
  const auto p = t.add("paragraph", "intro");
  const auto h = t.add("heading", "One");
  expect_refused(t, A::GenerateToc{{}});
  expect_refused(t, A::GenerateToc{{{h, 1, "a", std::nullopt}, {h, 2, "b", std::nullopt}}});
  expect_refused(t, A::GenerateToc{{{p, 1, "a", std::nullopt}}});
  expect_refused(t, A::GenerateToc{{{h, 0, "a", std::nullopt}}});
  expect_refused(t, A::GenerateToc{{{h, 10, "a", std::nullopt}}});
  expect_refused(t, A::GenerateToc{{{h, 1, "a", 100'001}}});
}

TEST(ApplyParagraphsAndBody, InsertRemoveAndReplace) {
  TestDoc t;
  const auto a = t.add("paragraph", "a");
  const auto b = t.add("paragraph", "b");
  expect_applied(t, A::InsertParagraph{a, "between"});
  expect_applied(t, A::InsertParagraph{b, ""});
  EXPECT_THAT(t.texts(), ElementsAre("a", "between", "b", ""));
  expect_refused(t, A::InsertParagraph{"gone", "x"});

  expect_refused(t, A::RemoveBlocks{{}});
  expect_refused(t, A::RemoveBlocks{{a, a}});
  expect_refused(t, A::RemoveBlocks{{a, "gone"}});
  expect_applied(t, A::RemoveBlocks{{a, b}});
  EXPECT_THAT(t.texts(), ElementsAre("between", ""));

  expect_applied(t, A::ReplaceBody{"# Title\n\nSome *text*.\n"});
  const auto blocks = t.blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].kind, "heading");
  EXPECT_EQ(blocks[0].text, "Title");
  EXPECT_EQ(blocks[1].text, "Some text.");
}

}  // namespace
}  // namespace quen::wp
