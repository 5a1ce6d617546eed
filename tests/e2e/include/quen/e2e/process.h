#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quen::e2e {

using namespace std::chrono_literals;

// A fresh directory under the system's temporary folder, removed with everything in it when
// this goes away. Socket paths live here (short enough for a Unix socket address).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Where a program of this build lives: "quen-broker", "quen-agent", "quen-room".
std::filesystem::path binary_path(const std::string& program);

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

}  // namespace quen::e2e
