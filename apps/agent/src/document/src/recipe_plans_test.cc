#include "quen/agent/document/recipe_plans.h"

#include <gtest/gtest.h>

#include "test_blocks.h"

namespace quen::agent {
namespace {

using testing_blocks::blocks;
using Cells = std::vector<std::string>;

TEST(TableRecipePlanTest, SplitsEachBulletAtItsOwnFirstSeparator) {
  auto grid = table_grid({"Alice — Design", "Bob: Build", "Carol"});
  EXPECT_EQ(grid.cols, 2u);
  ASSERT_EQ(grid.rows.size(), 3u);
  EXPECT_EQ(grid.rows[0], (Cells{"Alice", "Design"}));
  EXPECT_EQ(grid.rows[1], (Cells{"Bob", "Build"}));
  EXPECT_EQ(grid.rows[2], (Cells{"Carol", ""}));
}

TEST(TableRecipePlanTest, SeparatorPrecedence) {
  EXPECT_EQ(split_bullet("Paris, France - capital"), (Cells{"Paris, France", "capital"}));
  EXPECT_EQ(split_bullet("  a – b – c "), (Cells{"a", "b", "c"}));
  EXPECT_EQ(split_bullet("x: y, z"), (Cells{"x", "y, z"}));
  EXPECT_EQ(split_bullet("a, , b"), (Cells{"a", "", "b"}));
  EXPECT_EQ(split_bullet("plain-text"), (Cells{"plain-text"}));
  EXPECT_EQ(split_bullet(""), (Cells{""}));
  EXPECT_EQ(table_grid({}).cols, 1u);
}

TEST(FocusTest, TheBlockAboveTheInstructionPastBlankParagraphs) {
  auto doc = blocks({{"heading", "Title"},
                     {"paragraph", "Middle"},
                     {"paragraph", " "},
                     {"paragraph", "Claude: right-align this paragraph"},
                     {"paragraph", "After"}});
  EXPECT_EQ(focus_index(doc, 3), 1u);
  EXPECT_EQ(focus_index(doc, 1), 0u);
  // Nothing above: the instruction itself.
  EXPECT_EQ(focus_index(doc, 0), 0u);
  auto blank_first = blocks({{"paragraph", ""}, {"paragraph", "Claude: x"}});
  EXPECT_EQ(focus_index(blank_first, 1), 1u);
}

TEST(TableRecipePlanTest, FindsTheRunOfBulletsAbove) {
  auto doc = blocks({{"paragraph", "intro"},
                     {"list_item", "one"},
                     {"list_item", "two"},
                     {"paragraph", "  "},
                     {"paragraph", ""},
                     {"paragraph", "Claude: table"}});
  EXPECT_EQ(find_bullets(doc, 5), (std::vector<size_t>{1, 2}));

  auto interrupted =
      blocks({{"list_item", "one"}, {"paragraph", "text"}, {"paragraph", "Claude: t"}});
  EXPECT_TRUE(find_bullets(interrupted, 2).empty());

  auto under_heading = blocks({{"list_item", "one"}, {"heading", "H"}, {"paragraph", "Claude: t"}});
  EXPECT_TRUE(find_bullets(under_heading, 2).empty());

  auto at_top = blocks({{"paragraph", "Claude: t"}});
  EXPECT_TRUE(find_bullets(at_top, 0).empty());
}

TEST(HeadingRecipePlanTest, TitleAndSectionLabels) {
  auto doc = blocks({{"paragraph", "Report"},
                     {"paragraph", "Intro"},
                     {"paragraph", "A long paragraph of text."},
                     {"paragraph", "Plan"},
                     {"paragraph", "Another long paragraph."},
                     {"paragraph", "Claude: give this draft headings"}});
  auto plan = plan_headings(doc, 5);
  EXPECT_EQ(plan.title, 0u);
  EXPECT_EQ(plan.sections, (std::vector<size_t>{1, 3}));
}

TEST(HeadingRecipePlanTest, WhatIsNeverPromoted) {
  auto doc = blocks({{"paragraph", "Title"},
                     {"paragraph", "Ends with a stop."},
                     {"paragraph", "A much longer paragraph follows here"},
                     {"paragraph", "Short label"},
                     {"paragraph", "Tiny"},
                     {"paragraph", "Label before list"},
                     {"list_item", "a long list item that is longer than the label"},
                     {"cell", "Cell label"},
                     {"paragraph", "Last label"}});
  auto plan = plan_headings(doc, 99);
  EXPECT_EQ(plan.title, 0u);
  EXPECT_TRUE(plan.sections.empty());
  EXPECT_FALSE(plan_headings(blocks({{"paragraph", " "}, {"paragraph", "Claude: h"}}), 1).title);
}

TEST(HeadingRecipePlanTest, LabelShape) {
  EXPECT_TRUE(looks_like_label("Intro"));
  EXPECT_TRUE(looks_like_label(" one two three four five six seven eight "));
  EXPECT_FALSE(looks_like_label("one two three four five six seven eight nine"));
  EXPECT_FALSE(looks_like_label(std::string(61, 'x')));
  EXPECT_TRUE(looks_like_label(std::string(60, 'x')));
  for (const char* ending : {"Why?", "Now!", "Then,", "Done."})
    EXPECT_FALSE(looks_like_label(ending));
  EXPECT_FALSE(looks_like_label("   "));
}

TEST(CaptionRecipePlanTest, FirstImageOnly) {
  EXPECT_EQ(first_image(blocks({{"paragraph", "a"}, {"image", ""}, {"image", ""}})), 1u);
  EXPECT_FALSE(first_image(blocks({{"paragraph", "a"}})));
}

}  // namespace
}  // namespace quen::agent
