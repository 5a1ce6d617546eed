// One task run from `RunStarted` to its final report.
#include <fmt/format.h>

#include "quen/agent/live_catalogue.h"
#include "quen/agent/planning/broker_record.h"
#include "quen/agent/planning/build_catalogue.h"
#include "quen/agent/tasks/task_run.h"
#include "task_action.h"
#include "task_planning.h"

namespace quen::agent {
namespace {

using Report = collab::TaskReport;

// The broker-admitted, permission-filtered catalogue as last fetched, brokered entries only.
ActionCatalogue task_catalogue(const AgentSession& session) {
  std::vector<BrokeredRecord> records;
  records.reserve(session.live_catalogue().actions.size());
  for (const auto& record : session.live_catalogue().actions) {
    records.push_back(brokered_record(record));
  }
  return build_task_catalogue(records);
}

// Everything after `RunStarted`: the final report of the run, or an error that ends the mode.
Result<Report> carry_out(AgentSession& session, const collab::TaskEnvelope& envelope) {
  if (auto sent = send_task_report(session, envelope, Report::State::Progress, kReviewingCatalogue);
      !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  if (auto refreshed = refresh_live_catalogue(session); !refreshed) {
    return std::unexpected(std::move(refreshed.error()));
  }
  auto cancelled = task_cancelled(session, envelope);
  if (!cancelled) return std::unexpected(std::move(cancelled.error()));
  if (*cancelled) return Report{Report::State::Cancelled, kCancelledBeforePlanning};

  auto plan = plan_task(session, envelope, task_catalogue(session));
  if (!plan) return Report{Report::State::Failed, std::move(plan.error())};
  if (plan->empty()) return Report{Report::State::Failed, kNothingPlanned};

  std::optional<actions::Outcome> previous;
  for (size_t k = 0; k < plan->size(); ++k) {
    auto ended = execute_task_action(session, envelope, (*plan)[k],
                                     TaskActionSlot{k + 1, plan->size(), &previous});
    if (!ended) return std::unexpected(std::move(ended.error()));
    if (*ended) return std::move(**ended);
  }
  return Report{Report::State::Completed,
                fmt::format("Completed {} broker-approved action(s)", plan->size())};
}

}  // namespace

Status process_task_run(AgentSession& session, const collab::TaskEnvelope& envelope) {
  if (auto sent = send_task_report(session, envelope, Report::State::Started); !sent) return sent;
  auto end = carry_out(session, envelope);
  if (!end) return std::unexpected(std::move(end.error()));
  return send_task_report(session, envelope, end->state, std::move(end->text));
}

}  // namespace quen::agent
