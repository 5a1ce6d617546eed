#include "quen/base/quoted.h"

#include <gtest/gtest.h>

namespace quen {
namespace {

TEST(QuotedTest, EscapesWhatWouldBreakOneLine) {
  EXPECT_EQ(quoted_text("so.quen.word-processor"), "\"so.quen.word-processor\"");
  EXPECT_EQ(quoted_text("say \"hi\"\\now"), "\"say \\\"hi\\\"\\\\now\"");
  EXPECT_EQ(quoted_text("a\nb\tc\r\0"), "\"a\\nb\\tc\\r\"");
  EXPECT_EQ(quoted_text(std::string("x\0y", 3)), "\"x\\0y\"");
  EXPECT_EQ(quoted_text("\x1b[1m"), "\"\\u{1b}[1m\"");
  EXPECT_EQ(quoted_text("café ✓"), "\"café ✓\"");
}

}  // namespace
}  // namespace quen
