#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quen/agent/planning/catalogue.h"
#include "quen/agent/planning/plan.h"
#include "quen/base/json.h"

namespace quen::agent {

// A step admitted for an unattended task: everything the broker needs to run it.
struct TaskInvocation {
  std::string application;
  std::string resource_id;
  std::string action_name;
  std::string resource_kind;
  std::string resource_label;
  std::string action_label;
  Json arguments = Json::object();
  uint64_t provider = 0;
  bool consumes_content = false;
  friend bool operator==(const TaskInvocation&, const TaskInvocation&) = default;
};

// The stricter rules for a task nobody is watching: brokered operations only, no human
// confirmation, arguments that fit.
std::expected<TaskInvocation, std::string> admit_task_step(const CatalogueEntry& entry,
                                                           const Json& arguments);

// Resolves and admits every step of a model plan for a task; the first failure is the answer.
std::expected<std::vector<TaskInvocation>, std::string> resolve_task_plan(
    std::span<const PlanStep> steps, std::string_view task,
    std::span<const CatalogueEntry> entries);

}  // namespace quen::agent
