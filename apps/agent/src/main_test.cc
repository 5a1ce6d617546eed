// Runs the real quen-agent binary and checks what a person sees: exit status and output streams.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen/e2e/process.h"

namespace {

struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

Run run_agent(const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}) {
  quen::e2e::TempDir dir;
  quen::e2e::ProcessOptions options{args, env, {"QUEN_SVC_COLLAB_FD", "SPDLOG_LEVEL"}};
  for (const auto& [name, value] : env) {
    std::erase(options.unset_env, name);
  }
  quen::e2e::Process agent(QUEN_AGENT_BINARY, std::move(options), dir.path());
  Run run;
  run.status = agent.wait_for_exit(std::chrono::seconds(20)).value_or(-1);
  run.out = agent.stdout_text();
  run.err = agent.stderr_text();
  return run;
}

constexpr const char* kRoom = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(AgentProcessTest, UsageErrorsExitTwoOnStandardError) {
  auto none = run_agent({});
  EXPECT_EQ(none.status, 2);
  EXPECT_TRUE(none.out.empty());
  EXPECT_NE(none.err.find("--workspace"), std::string::npos) << none.err;

  auto negative = run_agent({"--workspace", kRoom, "--pace-ms", "-1"});
  EXPECT_EQ(negative.status, 2);
}

TEST(AgentProcessTest, HelpGoesToStandardOutputWithStatusZero) {
  auto help = run_agent({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.err.empty()) << help.err;
  EXPECT_NE(help.out.find("carries out instructions written to it"), std::string::npos);
}

TEST(AgentProcessTest, StartUpFailureIsStatusOneWithTheErrorChain) {
  // No broker socket anywhere: neither an endpoint nor an inherited descriptor.
  auto run = run_agent({"--workspace", kRoom}, {{"SPDLOG_LEVEL", "nonsense"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_EQ(run.err.rfind("Error: ", 0) == 0 || run.err.find("\nError: ") != std::string::npos,
            true)
      << run.err;
  // An invalid filter means info: nothing at DEBUG level leaks out.
  EXPECT_EQ(run.err.find(" DEBUG "), std::string::npos) << run.err;
}

}  // namespace
