#pragma once
// What tests need to run programs: a temporary folder that cleans up after itself, a program
// started in the background with its output in files, and a program run to its end with input
// given and output collected.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quen::test_support {

using namespace std::chrono_literals;

// A fresh directory under the system's temporary folder, removed with everything in it when
// this goes away (kept, and its path printed, when QUEN_TEST_KEEP or QUEN_INTEROP_KEEP is set).
// Socket paths live here (short enough for a Unix socket address).
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "quen-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct ProcessOptions {
  std::vector<std::string> args;
  // Added to (or replacing in) the inherited environment.
  std::map<std::string, std::string> env;
  // Removed from the inherited environment.
  std::vector<std::string> unset_env;
  // Read as standard input instead of the test's own.
  std::optional<std::filesystem::path> stdin_file;
};

// A program started as a real process. Its standard output and error go to files that the
// test can read at any time; the process is killed and reaped when this goes away.
class Process {
 public:
  Process(const std::filesystem::path& program, ProcessOptions options,
          const std::filesystem::path& output_dir);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once the process has ended (128 + signal when killed), none while it runs
  // after `timeout`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  bool running();
  // SIGTERM, then SIGKILL after a grace period; returns the status.
  int stop(std::chrono::milliseconds grace = 3000ms);

  std::string stderr_text() const;
  std::string stdout_text() const;
  // Waits until standard error contains `needle`; false on timeout.
  bool wait_for_stderr(const std::string& needle, std::chrono::milliseconds timeout) const;
  // How many times `needle` occurs in standard error so far.
  size_t count_in_stderr(const std::string& needle) const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path stdout_path_;
  std::filesystem::path stderr_path_;
};

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the process could not start or was killed
  std::string out;
  std::string err;
};

// Runs argv[0] (searched in PATH) with `argv` in `cwd`, with `input` on its standard input, to
// its end.
ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                          const std::string& input = {});

}  // namespace quen::test_support
