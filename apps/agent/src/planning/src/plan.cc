#include "quen/agent/planning/plan.h"

#include <fmt/format.h>

#include "quen/base/quoted.h"
#include "quen/base/unicode.h"

namespace quen::agent {
namespace {

constexpr size_t kWhyLimit = 200;
constexpr size_t kThenLimit = 240;

std::string first_characters(std::string_view text, size_t limit) {
  return std::string(unicode::slice(text, 0, limit));
}

std::optional<std::string> read_then(const Json& input) {
  auto it = input.find("then");
  if (it == input.end() || !it->is_string()) return std::nullopt;
  std::string_view trimmed = unicode::trim(it->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return first_characters(trimmed, kThenLimit);
}

}  // namespace

std::expected<Plan, std::string> parse_plan(const Json& input, const ListedOperations& listed,
                                            size_t max_steps) {
  if (!input.is_object()) return std::unexpected("the plan named no steps");
  auto steps = input.find("steps");
  if (steps == input.end() || !steps->is_array()) {
    return std::unexpected("the plan named no steps");
  }

  Plan plan;
  for (const Json& step : *steps) {
    auto operation = step.is_object() ? step.find("operation") : step.end();
    if (!step.is_object() || operation == step.end() || !operation->is_string()) {
      return std::unexpected("a step named no operation");
    }
    const auto& name = operation->get_ref<const std::string&>();
    if (!listed.contains(name)) {
      return std::unexpected(fmt::format("named {}, which no listing in this conversation returned",
                                         quoted_text(name)));
    }
    auto arguments = step.find("arguments");
    if (arguments == step.end() || !arguments->is_object()) {
      return std::unexpected(fmt::format("step {} supplied no argument object", quoted_text(name)));
    }
    plan.steps.push_back(PlanStep{name, *arguments});
  }

  if (plan.steps.empty()) return std::unexpected("the plan named nothing to do");
  if (plan.steps.size() > max_steps) {
    return std::unexpected(fmt::format(
        "named {} operations, more than the {} one instruction may be read as asking for",
        plan.steps.size(), max_steps));
  }

  if (auto why = input.find("why"); why != input.end() && why->is_string()) {
    plan.why = first_characters(why->get_ref<const std::string&>(), kWhyLimit);
  }
  plan.then = read_then(input);
  return plan;
}

}  // namespace quen::agent
