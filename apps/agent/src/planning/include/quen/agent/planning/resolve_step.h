#pragma once

#include <expected>
#include <span>
#include <string_view>

#include "quen/agent/planning/catalogue.h"
#include "quen/agent/planning/planned_step.h"
#include "quen/base/json.h"

namespace quen::agent {

// The built-in recipes, keyed by the operation a step names.
struct Recipe {
  std::string_view key;
  std::string_view description;
};
inline constexpr Recipe kRecipes[] = {
    {"table", "Turn the run of bullets immediately above the instruction into a table."},
    {"caption", "Add a caption paragraph underneath the first image in the document."},
    {"heading",
     "Give a rough draft its structure: make the first line the document's title, and promote "
     "the section labels under it to headings."},
};

// Resolves one step of a plan against the catalogue: "none" is a refusal carrying the
// instruction, a recipe key is that recipe, and anything else must name an entry whose
// confirmation the arguments satisfy and whose parameters accept them. `confirm` and
// `confirmation_phrase` are removed from the arguments the step keeps.
std::expected<ResolvedStep, StepRejection> resolve_step(std::string_view operation,
                                                        std::string_view instruction,
                                                        Json arguments,
                                                        std::span<const CatalogueEntry> entries);

}  // namespace quen::agent
