#pragma once

#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "quen/agent/planning/catalogue.h"
#include "quen/agent/planning/keyword_miss.h"
#include "quen/agent/planning/planned_step.h"
#include "quen/base/json.h"

namespace quen::agent {

// The entry a clause picked and the argument object built for it.
struct KeywordChoice {
  CatalogueEntry entry;
  Json arguments = Json::object();
};

// Picks the one operation whose labels and kind share the most words with the clause.
std::variant<KeywordChoice, KeywordMiss> choose_by_keywords(
    std::string_view clause, std::span<const CatalogueEntry> entries);

// One step per clause of the instruction, in clause order; a clause that picks nothing or
// whose pick cannot be resolved becomes a refusal step.
std::vector<ResolvedStep> plan_by_keywords(std::string_view instruction,
                                           const ActionCatalogue& catalogue);

}  // namespace quen::agent
