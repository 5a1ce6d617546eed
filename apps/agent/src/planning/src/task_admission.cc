#include "quen/agent/planning/task_admission.h"

#include <fmt/format.h>

#include "quen/actions/args.h"
#include "quen/agent/planning/planned_step.h"
#include "quen/agent/planning/resolve_step.h"

namespace quen::agent {

std::expected<TaskInvocation, std::string> admit_task_step(const CatalogueEntry& entry,
                                                           const Json& arguments) {
  if (!entry.transport.is_brokered()) {
    return std::unexpected("Tasks cannot invoke a local-only action");
  }
  if (!entry.contract.confirmation.is_none()) {
    return std::unexpected("Tasks cannot invoke an action requiring human confirmation");
  }
  if (!entry.consumes_content()) {
    auto bound = actions::ActionArgs::bind_json(entry.params, arguments);
    if (!bound) {
      return std::unexpected(
          fmt::format("The planned action arguments are invalid: {}", bound.error().display()));
    }
  }
  return TaskInvocation{entry.application,   entry.resource_id,        entry.action_name,
                        entry.resource_kind, entry.resource_label,     entry.action_label,
                        arguments,           entry.transport.provider, entry.consumes_content()};
}

std::expected<std::vector<TaskInvocation>, std::string> resolve_task_plan(
    std::span<const PlanStep> steps, std::string_view task,
    std::span<const CatalogueEntry> entries) {
  std::vector<TaskInvocation> invocations;
  for (const PlanStep& step : steps) {
    auto resolved = resolve_step(step.operation, task, step.arguments, entries);
    if (!resolved) {
      return std::unexpected(
          fmt::format("Model selected an unavailable action: {}", render(resolved.error())));
    }
    const auto* invoke = resolved->step.get<PlannedStep::Invoke>();
    if (invoke == nullptr) {
      return std::unexpected("Model task plans must name broker-published actions");
    }
    if (invoke->confirmation.kind != Confirmation::Kind::None) {
      return std::unexpected("An unattended task cannot satisfy an interactive confirmation");
    }
    const CatalogueEntry* entry = find_entry(entries, invoke->operation);
    if (entry == nullptr) return std::unexpected("The planned action is no longer published");
    auto admitted = admit_task_step(*entry, invoke->arguments);
    if (!admitted) return std::unexpected(std::move(admitted.error()));
    invocations.push_back(std::move(*admitted));
  }
  return invocations;
}

}  // namespace quen::agent
