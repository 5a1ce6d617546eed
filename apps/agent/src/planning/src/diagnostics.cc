#include <fmt/format.h>

#include "quen/agent/planning/keyword_miss.h"
#include "quen/agent/planning/planned_step.h"
#include "quen/base/quoted.h"
#include "quen/base/unicode.h"

namespace quen::agent {

std::string render(const StepRejection& rejection) {
  const char* name =
      rejection.kind == StepRejection::Kind::Unavailable ? "Unavailable" : "Unusable";
  return fmt::format("{}({})", name, quoted_text(rejection.payload));
}

std::string render(const KeywordMiss& miss) {
  if (std::holds_alternative<KeywordMiss::Nothing>(miss.value)) return "Nothing";
  if (const auto* needs = std::get_if<KeywordMiss::NeedsText>(&miss.value)) {
    return fmt::format("NeedsText({})", quoted_text(needs->label));
  }
  const auto& ambiguous = std::get<KeywordMiss::Ambiguous>(miss.value);
  std::string list;
  for (const auto& label : ambiguous.labels) {
    if (!list.empty()) list += ", ";
    list += quoted_text(label);
  }
  return fmt::format("Ambiguous([{}])", list);
}

std::string miss_text(std::string_view clause, const KeywordMiss& miss) {
  if (std::holds_alternative<KeywordMiss::Nothing>(miss.value)) return std::string(clause);
  if (const auto* needs = std::get_if<KeywordMiss::NeedsText>(&miss.value)) {
    return fmt::format("{} — {} needs the words to use, in quotes", clause,
                       unicode::to_lower(needs->label));
  }
  const auto& ambiguous = std::get<KeywordMiss::Ambiguous>(miss.value);
  std::string choices;
  for (const auto& label : ambiguous.labels) {
    if (!choices.empty()) choices += " or ";
    choices += unicode::to_lower(label);
  }
  return fmt::format("{} — that could mean {}. Which one?", clause, choices);
}

}  // namespace quen::agent
