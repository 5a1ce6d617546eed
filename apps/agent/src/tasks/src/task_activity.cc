#include "task_activity.h"

#include "quen/agent/planning/known_application.h"

namespace quen::agent {
namespace {

std::string application_label(const std::string& namespace_name) {
  const auto* known = find_known_application_by_namespace(namespace_name);
  return known != nullptr ? std::string(known->label) : namespace_name;
}

}  // namespace

Status report_task_activity(AgentSession& session, const collab::TaskEnvelope& envelope,
                            const Uuid& invocation_id, const TaskInvocation& invocation,
                            collab::ActivityRecord::State state, std::optional<std::string> code,
                            std::optional<std::string> message) {
  collab::ActivityRecord record;
  record.invocation = invocation_id;
  record.agent = session.config().name;
  record.action = invocation.action_name;
  record.label = invocation.action_label;
  record.app_label = application_label(invocation.application);
  record.resource_id = invocation.resource_id;
  record.resource_label = invocation.resource_label;
  record.action_context_json = envelope.action_context_json;
  record.state = state;
  record.code = std::move(code);
  record.message = std::move(message);
  return session.collab().send(collab::Presence{std::move(record)});
}

Status report_task_status(AgentSession& session, const collab::TaskEnvelope& envelope,
                          const Uuid& invocation_id, const TaskInvocation& invocation,
                          const collab::InvocationStatus& status) {
  using State = collab::ActivityRecord::State;
  using S = collab::InvocationStatus;
  const auto report = [&](State state, std::optional<std::string> code = std::nullopt,
                          std::optional<std::string> message = std::nullopt) {
    return report_task_activity(session, envelope, invocation_id, invocation, state,
                                std::move(code), std::move(message));
  };
  if (std::holds_alternative<S::Completed>(status.state)) return report(State::Completed);
  if (const auto* failed = std::get_if<S::Failed>(&status.state)) {
    return report(State::Failed, "failed", failed->message);
  }
  if (const auto* cancelled = std::get_if<S::Cancelled>(&status.state)) {
    return report(State::Cancelled, std::nullopt, cancelled->reason);
  }
  return report(State::Running);
}

}  // namespace quen::agent
