#include "quen/agent/cli.h"

#include <gtest/gtest.h>

namespace quen::agent {
namespace {

constexpr const char* kRoom = "67e55044-10b1-426f-9247-bb680e5fe0c8";

std::variant<Cli, CliExit> parse(std::vector<std::string> args) { return parse_cli(args); }

TEST(CliTest, DefaultsMatchTheDocumentedValues) {
  auto parsed = parse({"--workspace", kRoom});
  ASSERT_TRUE(std::holds_alternative<Cli>(parsed));
  const auto& cli = std::get<Cli>(parsed);
  EXPECT_EQ(cli.workspace.hyphenated(), kRoom);
  EXPECT_EQ(cli.record, std::nullopt);
  EXPECT_EQ(cli.app, "so.quen.word-processor");
  EXPECT_EQ(cli.name, "Claude");
  EXPECT_EQ(cli.endpoint, std::nullopt);
  EXPECT_EQ(cli.pace_ms, 250u);
  EXPECT_FALSE(cli.once);
  EXPECT_FALSE(cli.task_runs);
  EXPECT_FALSE(cli.no_model);
  EXPECT_EQ(cli.model_timeout_ms, 9000u);
  EXPECT_EQ(cli.await_document_ms, 60000u);
  EXPECT_EQ(cli.settle_ms, 0u);

  auto config = make_session_config(cli);
  EXPECT_EQ(config.pace, std::chrono::milliseconds(250));
  EXPECT_EQ(config.model_timeout, std::chrono::milliseconds(9000));
  EXPECT_EQ(config.await_document, std::chrono::seconds(60));
  EXPECT_EQ(config.settle, Duration::zero());
  EXPECT_TRUE(config.use_model);
  EXPECT_TRUE(config.permissions.check(
      {collab::PermissionRequest::PerformAction{"word-processor", "insert-table", 2}}));
}

TEST(CliTest, EveryOptionIsRead) {
  auto parsed = parse({"--workspace",
                       "{67E55044-10B1-426F-9247-BB680E5FE0C8}",
                       "--record",
                       "file:/var/workspace/Demo/brief.docx",
                       "--app",
                       "so.quen.chat",
                       "--name",
                       "Ada",
                       "--endpoint",
                       "/tmp/broker.sock",
                       "--pace-ms",
                       "0",
                       "--once",
                       "--task-runs",
                       "--no-model",
                       "--model-timeout-ms",
                       "18446744073709551615",
                       "--await-document-ms=1500",
                       "--settle-ms",
                       "1234"});
  ASSERT_TRUE(std::holds_alternative<Cli>(parsed)) << std::get<CliExit>(parsed).err;
  const auto& cli = std::get<Cli>(parsed);
  EXPECT_EQ(cli.workspace.hyphenated(), kRoom);
  EXPECT_EQ(cli.record, "file:/var/workspace/Demo/brief.docx");
  EXPECT_EQ(cli.app, "so.quen.chat");
  EXPECT_EQ(cli.name, "Ada");
  EXPECT_EQ(cli.endpoint, std::filesystem::path("/tmp/broker.sock"));
  EXPECT_EQ(cli.pace_ms, 0u);
  EXPECT_TRUE(cli.once && cli.task_runs && cli.no_model);
  EXPECT_EQ(cli.model_timeout_ms, UINT64_MAX);
  EXPECT_EQ(cli.await_document_ms, 1500u);

  auto config = make_session_config(cli);
  EXPECT_EQ(config.settle, std::chrono::milliseconds(1234));
  // Switching the model off leaves its timeout alone.
  EXPECT_FALSE(config.use_model);
  EXPECT_GT(config.model_timeout, std::chrono::hours(24 * 365));
}

struct UsageErrorCase {
  std::vector<std::string> args;
  std::string expected_in_error;
};

class CliUsageErrorTest : public testing::TestWithParam<UsageErrorCase> {};

TEST_P(CliUsageErrorTest, ExitsWithStatusTwoAndUsageOnStandardError) {
  auto parsed = parse(GetParam().args);
  ASSERT_TRUE(std::holds_alternative<CliExit>(parsed));
  const auto& exit = std::get<CliExit>(parsed);
  EXPECT_EQ(exit.status, 2);
  EXPECT_TRUE(exit.out.empty());
  EXPECT_NE(exit.err.find(GetParam().expected_in_error), std::string::npos) << exit.err;
  EXPECT_NE(exit.err.find("Usage: quen-agent"), std::string::npos) << exit.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageErrorTest,
    testing::Values(UsageErrorCase{{}, "--workspace"},
                    UsageErrorCase{{"--workspace", "not-a-uuid"}, "--workspace"},
                    UsageErrorCase{{"--workspace", kRoom, "--pace-ms", "-1"}, ""},
                    UsageErrorCase{{"--workspace", kRoom, "--pace-ms", "1.5"}, "--pace-ms"},
                    UsageErrorCase{{"--workspace", kRoom, "--settle-ms", "18446744073709551616"},
                                   "--settle-ms"},
                    UsageErrorCase{{"--workspace", kRoom, "--verbose"}, "--verbose"},
                    UsageErrorCase{{"--workspace", kRoom, "-n", "x"}, "-n"}));

TEST(CliTest, ShortAndLongHelpDifferOnlyInTheModelTimeoutText) {
  auto short_help = std::get<CliExit>(parse({"-h"}));
  auto long_help = std::get<CliExit>(parse({"--workspace", "bad", "--help"}));
  EXPECT_EQ(short_help.status, 0);
  EXPECT_EQ(long_help.status, 0);
  EXPECT_TRUE(short_help.err.empty());
  const std::string tail = "Bounds the retries too";
  EXPECT_EQ(short_help.out.find(tail), std::string::npos);
  EXPECT_NE(long_help.out.find(tail), std::string::npos);
  for (const auto* help : {&short_help, &long_help}) {
    EXPECT_NE(help->out.find("A participant without a window"), std::string::npos);
    EXPECT_NE(help->out.find("permission- filtered action catalogue"), std::string::npos);
    EXPECT_NE(help->out.find("<AWAIT_DOCUMENT_MS>"), std::string::npos);
  }
  // A value that reads "-h" is a value, not a help request.
  auto named = parse({"--workspace", kRoom, "--name", "-h"});
  ASSERT_TRUE(std::holds_alternative<Cli>(named));
  EXPECT_EQ(std::get<Cli>(named).name, "-h");
}

}  // namespace
}  // namespace quen::agent
