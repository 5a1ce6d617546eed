#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "quen/base/error.h"
#include "quen/base/uuid.h"

namespace CLI {
class App;
}

namespace quen::room {

struct TaskOptions {
  std::filesystem::path socket;
  Uuid room;
  std::string agent;  // the agent the task is leased to
  std::string title;  // what the task asks for
  std::string id;     // the task's id; a fresh UUID when not given
  std::string name = "task-center";
  bool model_planning = false;
  // Cancel the task this long after submitting it (a person's Ctrl-C cancels it too).
  std::optional<std::chrono::milliseconds> cancel_after;
  // Give up waiting for the run's final report after this long.
  std::chrono::milliseconds wait{std::chrono::minutes(5)};
};

// Registers the "task" subcommand; `options` is filled when the command line is parsed.
CLI::App* add_task_command(CLI::App& app, TaskOptions& options);

// The serialised action context that binds a task to its id and title.
std::string task_action_context(const std::string& id, const std::string& title);

// Submits the task, prints every report of its run to `out` as it arrives, and cancels the task
// when asked to stop or when `cancel_after` passes. The exit status: 0 when the run completed,
// 1 when it failed, was cancelled or no final report came in time.
Result<int> run_task(const TaskOptions& options, const std::atomic<bool>& stop_requested,
                     std::FILE* out);

// `run_task` on standard output; an error is printed to standard error and gives status 1.
int run_task_command(const TaskOptions& options, const std::atomic<bool>& stop_requested);

}  // namespace quen::room
