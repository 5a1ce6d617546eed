#include "quen/base/error.h"

#include <gtest/gtest.h>

namespace quen {
namespace {

Result<int> failing_connect() { return fail("No such file or directory (os error 2)"); }

TEST(ErrorTest, RendersOutermostFirstWithOneCausePerLine) {
  auto result = with_context(failing_connect(), "connect to typed endpoint at /tmp/x.sock");
  ASSERT_FALSE(result);
  auto wrapped = std::move(result.error()).context("start the session");
  EXPECT_EQ(wrapped.message(), "start the session");
  EXPECT_EQ(wrapped.render(),
            "Error: start the session\n"
            "Caused by: connect to typed endpoint at /tmp/x.sock\n"
            "Caused by: No such file or directory (os error 2)");
}

TEST(ErrorTest, SingleMessageHasNoCauseLines) {
  EXPECT_EQ(Error::format("gave up after {} s", 3).render(), "Error: gave up after 3 s");
}

TEST(ErrorTest, ContextLeavesSuccessUntouched) {
  auto ok = with_context(Result<int>(7), "never shown");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 7);
}

}  // namespace
}  // namespace quen
