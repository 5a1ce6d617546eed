// Runs the real quen-agent binary and checks what a person sees: exit status and output streams.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

Run run_agent(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  int out_pipe[2], err_pipe[2];
  EXPECT_EQ(pipe(out_pipe), 0);
  EXPECT_EQ(pipe(err_pipe), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    std::vector<char*> argv{const_cast<char*>(QUEN_AGENT_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(QUEN_AGENT_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  Run run;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_streams = 2;
  while (open_streams > 0 && poll(fds, 2, 20000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_streams;
      } else {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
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
  auto run = run_agent({"--workspace", kRoom}, {"SPDLOG_LEVEL=nonsense"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_EQ(run.err.rfind("Error: ", 0) == 0 || run.err.find("\nError: ") != std::string::npos,
            true)
      << run.err;
  // An invalid filter means info: nothing at DEBUG level leaks out.
  EXPECT_EQ(run.err.find(" DEBUG "), std::string::npos) << run.err;
}

}  // namespace
