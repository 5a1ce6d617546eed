#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quen/agent/planning/catalogue.h"
#include "quen/agent/planning/plan.h"
#include "quen/base/json.h"

namespace quen::agent {

// Most operations one `list_operations` reply lists; the rest are counted, not named.
inline constexpr size_t kListedOperationsCap = 60;

// The four tools offered to the model, in order: three read-only discovery tools and `plan`,
// whose operation enum is the listed set as it stands.
Json tool_definitions(const ListedOperations& listed, size_t max_steps);

// Runs one discovery tool and returns its reply text. Listing an operation is what makes it
// plannable: the ids a listing prints join `state.listed`. No tool fails; every problem is a
// reply the model can act on.
std::string run_tool(std::string_view name, const Json& input, const ActionCatalogue& catalogue,
                     ConversationState& state);

}  // namespace quen::agent
