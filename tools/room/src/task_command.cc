// quen-room task: hands a task to an agent through the broker's task center and follows its run.
#include "task_command.h"

#include <CLI/CLI.hpp>

#include "quen/base/json.h"
#include "quen/collab/collaboration_manager.h"
#include "quen/collab/peer.h"

namespace quen::room {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The task center's route: its own application in the agent's room.
constexpr char kTaskCenterApp[] = "so.quen.task-center";
// After a cancellation the agent still owes the run's final report; it may take this long.
constexpr auto kCancelGrace = 15s;

const char* state_word(collab::TaskReport::State state) {
  switch (state) {
    case collab::TaskReport::State::Started:
      return "started";
    case collab::TaskReport::State::Progress:
      return "progress";
    case collab::TaskReport::State::Completed:
      return "completed";
    case collab::TaskReport::State::Failed:
      return "failed";
    case collab::TaskReport::State::Cancelled:
      return "cancelled";
  }
  return "report";
}

bool is_final(collab::TaskReport::State state) {
  return state == collab::TaskReport::State::Completed ||
         state == collab::TaskReport::State::Failed ||
         state == collab::TaskReport::State::Cancelled;
}

}  // namespace

std::string task_action_context(const std::string& id, const std::string& title) {
  return Json{{"action_label", "Task"},
              {"app", nullptr},
              {"resource", nullptr},
              {"purpose", title},
              {"group", {{"id", id}, {"kind", "task"}, {"label", title}}},
              {"facets", Json::array()}}
      .dump();
}

CLI::App* add_task_command(CLI::App& app, TaskOptions& options) {
  auto* task = app.add_subcommand(
      "task",
      "Submit a task for an agent to the broker's task center, print its run's reports as they "
      "arrive, and cancel it on Ctrl-C or after --cancel-after");
  auto socket = std::make_shared<std::string>();
  auto room = std::make_shared<std::string>();
  auto cancel_after = std::make_shared<std::uint64_t>(0);
  auto wait = std::make_shared<std::uint64_t>(options.wait.count());
  task->add_option("--socket", *socket, "The broker's socket")->required();
  task->add_option("--workspace", *room, "The room (workspace) id")->required();
  task->add_option("--agent", options.agent, "Name of the agent the task is for")->required();
  task->add_option("--title", options.title, "What the task asks for")->required();
  task->add_option("--id", options.id, "The task's id (default: a fresh UUID)");
  task->add_option("--name", options.name, "Participant name of this task center");
  task->add_flag("--model-planning", options.model_planning,
                 "Let the agent plan the task with its model first");
  task->add_option("--cancel-after", *cancel_after,
                   "Cancel the task this many milliseconds after submitting it");
  task->add_option("--wait", *wait, "Give up after this many milliseconds without a final report");
  task->callback([&options, socket, room, cancel_after, wait] {
    options.socket = *socket;
    auto parsed = Uuid::parse(*room);
    if (!parsed) throw CLI::ValidationError("--workspace", "not a UUID: " + *room);
    options.room = *parsed;
    if (options.id.empty()) options.id = Uuid::v4().hyphenated();
    if (*cancel_after > 0) options.cancel_after = std::chrono::milliseconds(*cancel_after);
    options.wait = std::chrono::milliseconds(*wait);
  });
  return task;
}

Result<int> run_task(const TaskOptions& options, const std::atomic<bool>& stop_requested,
                     std::FILE* out) {
  auto fd = collab::connect_unix_socket(options.socket.string());
  if (!fd) return std::unexpected(std::move(fd.error()));
  auto client = collab::CollaborationManager::for_route_from(
      collab::ConnectedSocket{*fd}, kTaskCenterApp, options.room, std::nullopt, options.name,
      std::nullopt, "room");
  if (!client) return std::unexpected(std::move(client.error()));

  auto run_id = collab::peer::submit_task(
      **client, collab::TaskSubmit{1, options.id, options.title,
                                   task_action_context(options.id, options.title), options.agent,
                                   options.model_planning});
  if (!run_id) return std::unexpected(std::move(run_id.error()));
  std::fprintf(out, "submitted task %s as run %llu for %s\n", options.id.c_str(),
               static_cast<unsigned long long>(*run_id), options.agent.c_str());
  std::fflush(out);

  const auto submitted = Clock::now();
  auto give_up = submitted + options.wait;
  bool cancelled = false;
  while (Clock::now() < give_up) {
    const bool cancel_due =
        stop_requested.load() ||
        (options.cancel_after && Clock::now() - submitted >= *options.cancel_after);
    if (cancel_due && !cancelled) {
      cancelled = true;
      if (auto sent = (*client)->send(collab::TaskCancel{*run_id}); !sent) {
        return std::unexpected(std::move(sent.error()));
      }
      std::fprintf(out, "cancelling run %llu\n", static_cast<unsigned long long>(*run_id));
      std::fflush(out);
      give_up = std::min(give_up, Clock::now() + kCancelGrace);
    }
    auto report = collab::peer::next_task_report(**client, *run_id, 100ms);
    if (!report) return std::unexpected(std::move(report.error()));
    if (!*report) continue;
    const auto& [state, text] = (*report)->report;
    if (text.empty()) {
      std::fprintf(out, "%s\n", state_word(state));
    } else {
      std::fprintf(out, "%s: %s\n", state_word(state), text.c_str());
    }
    std::fflush(out);
    if (is_final(state)) return state == collab::TaskReport::State::Completed ? 0 : 1;
  }
  std::fprintf(out, "no final report for run %llu\n", static_cast<unsigned long long>(*run_id));
  return 1;
}

int run_task_command(const TaskOptions& options, const std::atomic<bool>& stop_requested) {
  auto status = run_task(options, stop_requested, stdout);
  if (status) return *status;
  std::fprintf(stderr, "%s\n", status.error().render().c_str());
  return 1;
}

}  // namespace quen::room
