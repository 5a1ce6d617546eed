#include "task_planning.h"

#include <fmt/format.h>

#include "quen/agent/model/model_planner.h"
#include "quen/agent/model/planner_config.h"
#include "quen/agent/planning/keyword_planner.h"

namespace quen::agent {
namespace {

// Most steps one task may be read as asking for.
constexpr size_t kMaxTaskSteps = 8;

PlannerConfig planner_config(const AgentSession& session) {
  const auto& model = session.model();
  return planner_config_from(model.profile ? &*model.profile : nullptr, model.timeout,
                             model.use_model);
}

// The whole title is one clause; a miss fails the run with `miss_prefix` and its rendering.
std::expected<std::vector<TaskInvocation>, std::string> plan_by_task_keywords(
    const collab::TaskEnvelope& envelope, const ActionCatalogue& catalogue,
    std::string_view miss_prefix) {
  auto choice = choose_by_keywords(envelope.title, catalogue.entries);
  if (const auto* miss = std::get_if<KeywordMiss>(&choice)) {
    return std::unexpected(fmt::format("{}: {}", miss_prefix, render(*miss)));
  }
  const auto& chosen = std::get<KeywordChoice>(choice);
  auto admitted = admit_task_step(chosen.entry, chosen.arguments);
  if (!admitted) return std::unexpected(std::move(admitted.error()));
  return std::vector<TaskInvocation>{std::move(*admitted)};
}

}  // namespace

std::expected<std::vector<TaskInvocation>, std::string> plan_task(
    AgentSession& session, const collab::TaskEnvelope& envelope, const ActionCatalogue& catalogue) {
  if (!envelope.model_planning) {
    return plan_by_task_keywords(envelope, catalogue,
                                 "Rules-only planner could not choose an action");
  }
  auto plan =
      plan_with_model(planner_config(session), envelope.title, {}, catalogue, kMaxTaskSteps);
  if (plan) return resolve_task_plan(plan->steps, envelope.title, catalogue.entries);
  session.log().info("model unavailable; using rules-only task planning",
                     {{"reason", decision_text(plan.error())}});
  return plan_by_task_keywords(envelope, catalogue, "Model fallback could not choose an action");
}

}  // namespace quen::agent
