#include "task_center.h"

#include <fmt/format.h>

#include "quen/base/quoted.h"

namespace quen::broker {
namespace {

constexpr char kUnknownRun[] = "unknown task run or lease";

bool is_final(collab::TaskReport::State state) {
  using S = collab::TaskReport::State;
  return state == S::Completed || state == S::Failed || state == S::Cancelled;
}

}  // namespace

bool TaskCenter::serves(const Participant& participant, const std::string& agent,
                        const Uuid& room) const {
  if (launched_only_ && !participant.launched) return false;
  return participant.kind == "agent" && participant.name == agent && participant.route.room == room;
}

Outbox TaskCenter::report_to_submitter(const Task& task, const collab::TaskReport& report) const {
  if (!task.submitter) return {};
  return {
      {*task.submitter, collab::TaskReportEvent{task.envelope.run_id, task.envelope.id, report}}};
}

Outbox TaskCenter::submit(const Participant& submitter, const ParticipantTable& participants,
                          const collab::TaskSubmit& submit) {
  if (submit.agent.empty()) {
    return {{submitter.id, collab::TaskSubmitted{submit.request_number, 0,
                                                 "a task must name the agent it is for"}}};
  }
  Task task;
  task.envelope.id = submit.task_id;
  task.envelope.title = submit.title;
  task.envelope.lease = Uuid::v4().simple();
  task.envelope.action_context_json = submit.action_context_json;
  task.envelope.run_id = next_run_id_++;
  task.envelope.version = 1;
  task.envelope.model_planning = submit.model_planning;
  task.agent = submit.agent;
  task.room = submitter.route.room;
  task.submitter = submitter.id;
  const uint64_t run_id = task.envelope.run_id;
  Outbox outbox{{submitter.id, collab::TaskSubmitted{submit.request_number, run_id, std::nullopt}}};
  for (const auto& [id, participant] : participants) {
    if (serves(participant, task.agent, task.room)) {
      task.state = State::Leased;
      task.leased_to = id;
      outbox.push_back({id, collab::TaskRunEvent{task.envelope}});
      break;
    }
  }
  tasks_.emplace(run_id, std::move(task));
  return outbox;
}

Outbox TaskCenter::agent_arrived(const Participant& agent) {
  Outbox outbox;
  for (auto& [run_id, task] : tasks_) {
    if (task.state == State::Waiting && serves(agent, task.agent, task.room)) {
      task.state = State::Leased;
      task.leased_to = agent.id;
      outbox.push_back({agent.id, collab::TaskRunEvent{task.envelope}});
    }
  }
  return outbox;
}

TaskCenter::Task* TaskCenter::leased_task(const Participant& agent, uint64_t run_id,
                                          const std::string& lease) {
  const auto found = tasks_.find(run_id);
  if (found == tasks_.end()) return nullptr;
  Task& task = found->second;
  if (task.leased_to != agent.id || task.envelope.lease != lease) return nullptr;
  return &task;
}

const TaskCenter::Task* TaskCenter::leased_task(const Participant& agent, uint64_t run_id,
                                                const std::string& lease) const {
  return const_cast<TaskCenter*>(this)->leased_task(agent, run_id, lease);
}

TaskCenter::Handled TaskCenter::update(const Participant& agent,
                                       const collab::TaskRunUpdate& update) {
  Task* task = leased_task(agent, update.run_id, update.lease);
  if (task == nullptr) return {kUnknownRun, {}};
  if (task->state == State::Ended) return {"the task run has already ended", {}};
  task->reports.push_back(update.report);
  if (is_final(update.report.state)) task->state = State::Ended;
  return {std::nullopt, report_to_submitter(*task, update.report)};
}

Outbox TaskCenter::action_request(const Participant& agent, const ParticipantTable& participants,
                                  const collab::TaskActionRequest& request) {
  collab::TaskActionAnswer answer;
  answer.request_number = request.request_number;
  Task* task = leased_task(agent, request.run_id, request.lease);
  if (task == nullptr) {
    answer.message = kUnknownRun;
    return {{agent.id, answer}};
  }
  if (task->state == State::Ended) {
    answer.message = "the task run has already ended";
    return {{agent.id, answer}};
  }
  // A cancelled task admits nothing more; no message tells the agent it was a cancellation.
  if (task->cancelled) return {{agent.id, answer}};
  auto admission = actions_.invoke(
      agent, participants,
      collab::InvocationRequest{request.invocation, std::to_string(request.provider_id),
                                request.resource_id, request.action_name, request.arguments_json});
  if (admission.refusal) {
    answer.message = *admission.refusal;
    return {{agent.id, answer}};
  }
  answer.admitted = true;
  answer.invocation = request.invocation;
  answer.status = {collab::InvocationStatus::Running{}};
  Outbox outbox = std::move(admission.outbox);
  outbox.push_back({agent.id, answer});
  return outbox;
}

Outbox TaskCenter::cancellation_status(const Participant& agent,
                                       const collab::TaskCancellationStatusRequest& request) const {
  collab::TaskCancellationStatusAnswer answer;
  answer.request_number = request.request_number;
  const Task* task = leased_task(agent, request.run_id, request.lease);
  if (task == nullptr) {
    answer.error = kUnknownRun;
  } else {
    answer.cancelled = task->cancelled;
  }
  return {{agent.id, answer}};
}

TaskCenter::Handled TaskCenter::cancel(const Participant& submitter,
                                       const collab::TaskCancel& cancel) {
  const auto found = tasks_.find(cancel.run_id);
  if (found == tasks_.end() || found->second.submitter != submitter.id) {
    return {fmt::format("no task run {} was submitted by this participant", cancel.run_id), {}};
  }
  Task& task = found->second;
  if (task.state == State::Ended) return {};
  task.cancelled = true;
  if (task.state == State::Waiting) {
    // Nobody holds the lease, so the task center reports the cancellation itself.
    task.state = State::Ended;
    collab::TaskReport report{collab::TaskReport::State::Cancelled,
                              "Cancelled before any agent took the task"};
    task.reports.push_back(report);
    return {std::nullopt, report_to_submitter(task, report)};
  }
  return {};
}

Outbox TaskCenter::forget(ParticipantId participant) {
  Outbox outbox;
  for (auto& [run_id, task] : tasks_) {
    if (task.submitter == participant) task.submitter.reset();
    if (task.leased_to == participant && task.state == State::Leased) {
      task.state = State::Ended;
      collab::TaskReport report{collab::TaskReport::State::Failed,
                                "The agent left before finishing the task run"};
      task.reports.push_back(report);
      auto owed = report_to_submitter(task, report);
      outbox.insert(outbox.end(), owed.begin(), owed.end());
    }
  }
  return outbox;
}

const std::vector<collab::TaskReport>* TaskCenter::reports(uint64_t run_id) const {
  const auto found = tasks_.find(run_id);
  return found == tasks_.end() ? nullptr : &found->second.reports;
}

}  // namespace quen::broker
