#include "quen/agent/planning/resolve_step.h"

#include <fmt/format.h>

#include "quen/actions/args.h"

namespace quen::agent {
namespace {

constexpr std::string_view kConfirmKey = "confirm";
constexpr std::string_view kPhraseKey = "confirmation_phrase";

std::optional<PlannedStep> recipe_step(std::string_view operation) {
  if (operation == "table") return PlannedStep{PlannedStep::Table{}};
  if (operation == "caption") return PlannedStep{PlannedStep::Caption{}};
  if (operation == "heading") return PlannedStep{PlannedStep::Heading{}};
  return std::nullopt;
}

// Takes a member out of an object, returning it (null when it was not there).
Json take(Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end()) return nullptr;
  Json value = std::move(*it);
  object.erase(it);
  return value;
}

}  // namespace

std::expected<ResolvedStep, StepRejection> resolve_step(std::string_view operation,
                                                        std::string_view instruction,
                                                        Json arguments,
                                                        std::span<const CatalogueEntry> entries) {
  if (operation == "none") {
    return ResolvedStep{PlannedStep{PlannedStep::CannotDo{std::string(instruction)}}, false};
  }
  if (auto recipe = recipe_step(operation)) return ResolvedStep{*recipe, false};

  const CatalogueEntry* entry = find_entry(entries, operation);
  if (entry == nullptr) return std::unexpected(StepRejection::unavailable(std::string(operation)));

  // Invocation metadata, never application parameters: taken out whatever the policy.
  Json confirm = arguments.is_object() ? take(arguments, kConfirmKey) : Json();
  Json phrase = arguments.is_object() ? take(arguments, kPhraseKey) : Json();

  Confirmation confirmation;
  const auto& policy = entry->contract.confirmation.value;
  if (std::holds_alternative<actions::ConfirmationPolicy::Confirm>(policy)) {
    if (confirm != Json(true)) {
      return std::unexpected(
          StepRejection::unusable(fmt::format("{} requires `confirm: true`", entry->action_label)));
    }
    confirmation = Confirmation::confirmed();
  } else if (const auto* wanted = std::get_if<actions::ConfirmationPolicy::Phrase>(&policy)) {
    if (!phrase.is_string() || phrase.get_ref<const std::string&>() != wanted->phrase) {
      return std::unexpected(StepRejection::unusable(
          fmt::format("{} requires the exact confirmation phrase", entry->action_label)));
    }
    confirmation = Confirmation::with_phrase(wanted->phrase);
  }

  if (!entry->consumes_content()) {
    auto bound = actions::ActionArgs::bind_json(entry->params, arguments);
    if (!bound) return std::unexpected(StepRejection::unusable(bound.error().display()));
  }

  return ResolvedStep{
      PlannedStep{PlannedStep::Invoke{operation_id(*entry), std::move(arguments), confirmation}},
      entry->consumes_content()};
}

}  // namespace quen::agent
