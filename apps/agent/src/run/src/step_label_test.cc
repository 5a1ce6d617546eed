/*
 * Checks the label of each action kind that step_label names. It also checks that another kind,
 * resolving a comment, falls back to its debug text.
 */
#include "quen/agent/run/step_label.h"

#include <gtest/gtest.h>

namespace quen::agent {
namespace {

using Action = wp::WordProcessorAction;

TEST(StepLabel, ReportLabels) {
  // "Größe" is five scalars but more bytes, so the +5 shows a scalar count.
  EXPECT_EQ(step_label(Action::SpliceText{wp::Region::Body, "b1", 0, 12, "Größe"}),
            "splice text (+5 -12)");
  EXPECT_EQ(step_label(Action::SetParagraphStyle{wp::Region::Body, {"b1"}, "heading", 2, {}}),
            "set style heading");
  EXPECT_EQ(step_label(Action::InsertTable{"b1", 3, 2}), "insert table 3x2");
  EXPECT_EQ(step_label(Action::InsertParagraph{"b1", "Figure 1"}), "insert paragraph");
  EXPECT_EQ(step_label(Action::RemoveBlocks{{"a", "b"}}), "remove 2 block(s)");
  Action other = Action::ResolveComment{"c1"};
  EXPECT_EQ(step_label(other), other.debug());
}

}  // namespace
}  // namespace quen::agent
