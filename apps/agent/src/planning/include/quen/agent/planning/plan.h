#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quen/base/error.h"
#include "quen/base/json.h"

namespace quen::agent {

// The most steps one instruction or task may be read as asking for; both callers pass it.
inline constexpr size_t kMaxPlanSteps = 8;

// The operation id a plan names for a step whose operation cannot be named yet.
inline constexpr const char* kNoOperation = "none";

// The operation ids that catalogue listings have returned in one model conversation, sorted by
// byte order. It always holds "none".
using ListedOperations = std::set<std::string>;

// What one model conversation remembers between turns: the ids a listing made plannable.
struct ConversationState {
  ListedOperations listed{kNoOperation};
};

// One step of a model plan: an operation id and the complete argument object for it.
struct PlanStep {
  std::string operation;
  Json arguments = Json::object();

  friend bool operator==(const PlanStep&, const PlanStep&) = default;
};

// The model's decision, as read from its `plan` tool call.
struct Plan {
  std::vector<PlanStep> steps;
  std::string why;                  // at most 200 characters; empty when none was given
  std::optional<std::string> then;  // at most 240 characters; absent when nothing is left over

  friend bool operator==(const Plan&, const Plan&) = default;
};

// Reads the `input` of a `plan` tool call. Every named operation must be in `listed`; at most
// `max_steps` steps. The error is a single text the conversation reports as its failure.
std::expected<Plan, std::string> parse_plan(const Json& input, const ListedOperations& listed,
                                            size_t max_steps);

}  // namespace quen::agent
