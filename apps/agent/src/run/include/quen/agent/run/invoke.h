#pragma once

#include <string>
#include <variant>

#include "quen/agent/planning/catalogue.h"
#include "quen/agent/run/instruction_run.h"
#include "quen/base/json.h"

namespace quen::agent {

// A step went through, or failed with a text the run answers in place ("{name}: {text}").
struct StepFailure {
  std::string text;
};
using StepResult = std::variant<std::monostate, StepFailure>;

// Invokes an operation on the agent's own replica through the action framework.
Result<StepResult> invoke_locally(AgentSession& session, DocumentModeState& state,
                                  const std::string& operation, const Json& arguments,
                                  const actions::Confirmation& confirmation);

// Asks the participant that published the operation to perform it, through the broker, and
// follows the invocation to a terminal state.
Result<StepResult> invoke_brokered(AgentSession& session, DocumentModeState& state,
                                   const CatalogueEntry& entry, const Json& arguments,
                                   const actions::Confirmation& confirmation);

// The brokered entries of the session's cached live catalogue.
std::vector<CatalogueEntry> cached_brokered_entries(const AgentSession& session);

}  // namespace quen::agent
