#include "quen/base/log.h"

#include <gtest/gtest.h>

namespace quen::log {
namespace {

struct FilterCase {
  const char* directives;
  const char* target;
  Level expected;
};

class FilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, LevelForTarget) {
  const auto& c = GetParam();
  EXPECT_EQ(Filter::parse(c.directives).level_for(c.target), c.expected)
      << "directives=" << c.directives << " target=" << c.target;
}

INSTANTIATE_TEST_SUITE_P(
    Directives, FilterTest,
    testing::Values(
        // Unset and invalid both mean info for everyone, so DEBUG is hidden.
        FilterCase{"", "quen_agent::session", Level::Info},
        FilterCase{"loud", "quen_agent::session", Level::Info},
        FilterCase{"=debug,quen_agent=shout,,", "quen_agent::session", Level::Info},
        FilterCase{"debug", "quen_agent::session", Level::Debug},
        FilterCase{"WARN", "anything", Level::Warn},
        // A target covers its children at a "::" boundary, not mere name prefixes.
        FilterCase{"quen_agent=debug", "quen_agent::session", Level::Debug},
        FilterCase{"quen_agent=debug", "quen_agent_other", Level::Info},
        FilterCase{"warn,quen_agent::apply=trace", "quen_agent::apply", Level::Trace},
        FilterCase{"warn,quen_agent::apply=trace", "quen_agent::session", Level::Warn},
        // The most specific directive wins whatever the order.
        FilterCase{"quen_agent::session=error,quen_agent=debug", "quen_agent::session",
                   Level::Error},
        FilterCase{"quen_agent=off", "quen_agent::session", Level::Off}));

TEST(LogRenderTest, FieldsFollowTheMessageInOrder) {
  EXPECT_EQ(render_event("joined the room; waiting for the document",
                         {{"transport", "inherited"}, {"app", "so.quen.word-processor"}, {"n", 3}}),
            "joined the room; waiting for the document transport=inherited "
            "app=so.quen.word-processor n=3");
  EXPECT_EQ(render_event("plain", {}), "plain");
}

}  // namespace
}  // namespace quen::log
