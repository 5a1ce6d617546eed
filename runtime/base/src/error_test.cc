#include "quen/base/error.h"

#include <gtest/gtest.h>

#include <memory>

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

// Results pass to and from code that speaks std::expected, and compare as their values do.
TEST(ResultTest, CrossesToAndFromExpectedAndComparesByValue) {
  std::expected<int, Error> plain = 3;
  Result<int> from_plain = plain;
  EXPECT_EQ(from_plain, Result<int>(3));
  EXPECT_EQ(from_plain, 3);
  EXPECT_NE(from_plain, Result<int>(4));
  std::expected<int, Error> back = failing_connect();
  ASSERT_FALSE(back);
  EXPECT_EQ(failing_connect(), Result<int>(std::unexpected(back.error())));
  EXPECT_NE(failing_connect(), Result<int>(3));

  Result<long> widened = Result<int>(5);
  EXPECT_EQ(widened, 5L);
  Status done;
  EXPECT_TRUE(done);
  EXPECT_EQ(done, Status());
  EXPECT_NE(done, Status(fail("refused")));

  Result<std::unique_ptr<int>> owned = std::make_unique<int>(9);
  Result<std::unique_ptr<int>> moved = std::move(owned);
  ASSERT_TRUE(moved);
  EXPECT_EQ(**moved, 9);
}

}  // namespace
}  // namespace quen
