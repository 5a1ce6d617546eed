/*
 * Checks parse_options against one full command line and against a set of malformed ones.
 */
#include <gtest/gtest.h>

#include "broker.h"

namespace quen::broker {
namespace {

TEST(BrokerOptions, ParsesTheCommandLine) {
  // Every option is given once, with --launch last because it takes the rest of the line.
  auto options = parse_options({"--socket", "/tmp/s", "--page-size", "3", "--refuse-catalogue",
                                "closed", "--hello-deadline-ms", "250", "--awaiting-hello-limit",
                                "8", "--unread-limit-mib", "16", "--unfinished-limit-mib", "4",
                                "--launch", "--", "quen-agent", "--page-size", "x"});
  ASSERT_TRUE(options.has_value()) << options.error().message();
  EXPECT_EQ(options->socket_path, "/tmp/s");
  EXPECT_EQ(options->page_size, 3u);
  EXPECT_EQ(options->catalogue_refusal, "closed");
  EXPECT_EQ(options->hello_deadline, std::chrono::milliseconds(250));
  EXPECT_EQ(options->awaiting_hello_limit, 8u);
  EXPECT_EQ(options->unread_limit_overall, 16u * 1024 * 1024);
  EXPECT_EQ(options->unfinished_limit_overall, 4u * 1024 * 1024);
  // Everything after -- belongs to the launched command, even what looks like our options.
  EXPECT_EQ(options->launch, (std::vector<std::string>{"quen-agent", "--page-size", "x"}));
}

TEST(BrokerOptions, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // An empty list fails only at the final --socket check. "-1" fails the number check rather than
  // being read as a flag. "99999999" passes the number check and then exceeds the MiB cap.
  const std::vector<Case> cases = {
      {{}, "--socket is required"},
      {{"--socket"}, "--socket needs a value"},
      {{"--socket", "s", "--page-size", "0"}, "--page-size needs a whole number above 0"},
      {{"--socket", "s", "--page-size", "2x"}, "--page-size needs a whole number above 0"},
      {{"--socket", "s", "--hello-deadline-ms", "0"},
       "--hello-deadline-ms needs a whole number above 0"},
      {{"--socket", "s", "--unread-limit-mib", "-1"},
       "--unread-limit-mib needs a whole number above 0"},
      {{"--socket", "s", "--unfinished-limit-mib", "99999999"},
       "--unfinished-limit-mib is at most 1048576"},
      {{"--socket", "s", "--launch", "quen-agent"}, "--launch needs -- and a command"},
      {{"--socket", "s", "--launch", "--"}, "--launch needs -- and a command"},
      {{"--socket", "s", "--verbose"}, "unknown argument \"--verbose\""},
  };
  for (const auto& c : cases) {
    auto options = parse_options(c.args);
    ASSERT_FALSE(options.has_value()) << c.expected;
    // Matched as a substring, so the rendered error may carry more than the expected text.
    EXPECT_NE(options.error().message().find(c.expected), std::string::npos)
        << options.error().message();
  }
}

}  // namespace
}  // namespace quen::broker
