// The parts of a task-run scenario: a provider that performs the room's chat actions on its own
// thread, a task center client that submits tasks and reads their reports, and the agent in
// task-run mode, all as real participants of a real broker.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "quen/base/json.h"
#include "quen/collab/peer.h"
#include "quen/e2e/broker.h"

namespace quen::collab {
// Readable reports in failure messages.
inline void PrintTo(const TaskReport& report, std::ostream* out) {
  static constexpr const char* kStates[] = {"started", "progress", "completed", "failed",
                                            "cancelled"};
  *out << kStates[static_cast<int>(report.state)] << " \"" << report.text << "\"";
}
}  // namespace quen::collab

namespace quen::e2e::tasks {

using State = collab::TaskReport::State;

inline const Uuid kRoom = *Uuid::parse("3b241101-e2bb-4255-8caf-4136c566a962");
inline const collab::Route kChat{"so.quen.chat", std::nullopt, kRoom};
inline const collab::Route kWriter{"so.quen.word-processor", std::nullopt, kRoom};
inline constexpr char kAgentName[] = "Claude";

// A chat action on the general channel, published through the broker.
inline collab::ActionRecord chat_action(std::string name, std::string label) {
  collab::ActionRecord record;
  record.application = "chat";
  record.resource_id = "chat.channel:general";
  record.resource_kind = "chat.channel";
  record.resource_label = "General channel";
  record.action_name = std::move(name);
  record.action_label = std::move(label);
  record.permission = "write";
  record.risk = "low";
  record.confirmation = "none";
  record.retry = "at_most_once";
  record.execution = "immediate";
  record.result = "none";
  return record;
}

// The serialised action context that binds a task: its "task" group and its title as purpose.
inline std::string task_context(const std::string& id, const std::string& title,
                                const std::string& kind = "task") {
  return Json{{"action_label", "Task"},
              {"app", nullptr},
              {"resource", nullptr},
              {"purpose", title},
              {"group", {{"id", id}, {"kind", kind}, {"label", title}}},
              {"facets", Json::array()}}
      .dump();
}

// What the provider does with an invocation of one of its actions.
enum class Behaviour {
  Complete,        // reports it completed at once
  Never,           // stays running and ignores cancellation
  UntilCancelled,  // stays running until asked to cancel, then reports it cancelled
};

// Publishes actions and performs what the broker forwards, on its own thread.
class Provider {
 public:
  Provider(const Broker& broker, std::vector<collab::ActionRecord> records,
           std::map<std::string, Behaviour> behaviours)
      : behaviours_(std::move(behaviours)) {
    peer_ = Peer::connect(broker, kChat, "chat", "provider");
    if (!peer_) return;
    if (!collab::peer::publish_actions(peer_->client(), std::move(records))) return;
    uint64_t number = 1;
    auto published = collab::peer::fetch_catalogue(peer_->client(), number);
    if (!published || published->empty()) return;
    provider_id_ = published->front().provider;
    thread_ = std::thread([this] { serve(); });
  }
  ~Provider() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  bool ready() const { return !provider_id_.empty(); }
  // "broker:{provider}:{resource}#{action}", as the agent's catalogue names the action.
  std::string operation_id(const std::string& action) const {
    return "broker:" + provider_id_ + ":chat.channel:general#" + action;
  }

  // Actions performed and cancellations received, in order.
  std::vector<std::string> performed() const {
    std::lock_guard lock(mutex_);
    return performed_;
  }
  std::vector<std::string> cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }
  // Waits until `count` actions were performed.
  bool wait_performed(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return performed_.size() >= count; });
  }
  // Waits until `count` cancellations reached this provider: the broker forwards a cancellation
  // and answers the agent at once, so the run's final report can arrive before the provider's
  // thread has recorded it.
  bool wait_cancelled(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return cancelled_.size() >= count; });
  }

 private:
  void serve() {
    auto& client = peer_->client();
    std::map<Uuid, std::string> running;
    while (!stop_) {
      auto event = client.wait_for(50ms, [](const collab::CollabEvent& e) {
        return e.get<collab::PerformInvocation>() || e.get<collab::CancelInvocation>();
      });
      if (!event) return;
      if (!*event) continue;
      if (const auto* perform = (*event)->get<collab::PerformInvocation>()) {
        const Behaviour behaviour = behaviours_.count(perform->action_name)
                                        ? behaviours_.at(perform->action_name)
                                        : Behaviour::Complete;
        if (behaviour == Behaviour::Complete) {
          (void)collab::peer::report_invocation(
              client, perform->invocation,
              {collab::InvocationStatus::Completed{"done: " + perform->action_name}});
        } else {
          running[perform->invocation] = perform->action_name;
        }
        std::lock_guard lock(mutex_);
        performed_.push_back(perform->action_name);
        changed_.notify_all();
      } else if (const auto* cancel = (*event)->get<collab::CancelInvocation>()) {
        const auto found = running.find(cancel->invocation);
        const std::string name = found == running.end() ? "?" : found->second;
        if (found != running.end() && behaviours_.at(name) == Behaviour::UntilCancelled) {
          (void)collab::peer::report_invocation(
              client, cancel->invocation,
              {collab::InvocationStatus::Cancelled{"Cancelled from Task Center"}});
        }
        std::lock_guard lock(mutex_);
        cancelled_.push_back(name);
        changed_.notify_all();
      }
    }
  }

  std::map<std::string, Behaviour> behaviours_;
  std::unique_ptr<Peer> peer_;
  std::string provider_id_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> performed_;
  std::vector<std::string> cancelled_;
};

// The task center's side: submits tasks for the agent and reads their reports.
class TaskCenter {
 public:
  explicit TaskCenter(const Broker& broker) : peer_(Peer::connect(broker, kChat, "task-center")) {}
  bool ready() const { return peer_ != nullptr; }
  Peer& peer() { return *peer_; }

  // Submits a task whose context binds it; the run id, or 0 when the broker refused.
  uint64_t submit(const std::string& id, const std::string& title, bool model_planning,
                  std::optional<std::string> context = std::nullopt) {
    // The binding context is built only when none is given: a title that is not text cannot be
    // written into one.
    std::string bound = context ? *context : task_context(id, title);
    auto run = collab::peer::submit_task(
        peer_->client(), collab::TaskSubmit{next_number_++, id, title, std::move(bound), kAgentName,
                                            model_planning});
    return run ? *run : 0;
  }

  // The reports of a run up to and including its final one; stops early after `timeout`.
  std::vector<collab::TaskReport> reports_until_final(uint64_t run_id,
                                                      std::chrono::milliseconds timeout = 20s) {
    std::vector<collab::TaskReport> reports;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      auto next = collab::peer::next_task_report(peer_->client(), run_id, 200ms);
      if (!next) break;
      if (!*next) continue;
      reports.push_back((*next)->report);
      const State state = reports.back().state;
      if (state == State::Completed || state == State::Failed || state == State::Cancelled) break;
    }
    return reports;
  }

  // Waits for the next report of a run.
  std::optional<collab::TaskReport> next_report(uint64_t run_id,
                                                std::chrono::milliseconds timeout = 20s) {
    auto next = collab::peer::next_task_report(peer_->client(), run_id, timeout);
    if (!next || !*next) return std::nullopt;
    return (*next)->report;
  }

 private:
  std::unique_ptr<Peer> peer_;
  uint64_t next_number_ = 1;
};

// Starts the agent in task-run mode and waits until it listens for runs.
inline std::unique_ptr<Process> start_task_agent(const Broker& broker,
                                                 std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--task-runs", "--name", kAgentName};
  args.insert(args.end(), extra.begin(), extra.end());
  auto agent = start_agent(broker, kRoom, std::move(args));
  EXPECT_TRUE(agent->wait_for_stderr("waiting for broker-addressed task runs", 15s))
      << agent->stderr_text();
  return agent;
}

// Makes the agent started on this broker find a model service at `endpoint`.
inline void configure_model(const Broker& broker, const std::string& provider_config) {
  std::filesystem::create_directories(broker.dir() / "quen");
  std::ofstream(broker.dir() / "quen" / "providers.json") << provider_config;
}

inline std::string describe(const std::vector<collab::TaskReport>& reports) {
  std::string out;
  for (const auto& report : reports) {
    out += std::to_string(static_cast<int>(report.state)) + " " + report.text + "\n";
  }
  return out;
}

}  // namespace quen::e2e::tasks
