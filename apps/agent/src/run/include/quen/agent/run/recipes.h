#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quen/agent/run/instruction_run.h"

namespace quen::agent {

// A recipe succeeded (no reply), or ended the run with the agent's reply to write in place.
struct RecipeEnd {
  std::optional<std::string> reply;
};

Result<RecipeEnd> run_table_recipe(AgentSession& session, DocumentModeState& state,
                                   const std::vector<qdoc::Block>& blocks, size_t instruction);
Result<RecipeEnd> run_caption_recipe(AgentSession& session, DocumentModeState& state,
                                     const std::vector<qdoc::Block>& blocks);
Result<RecipeEnd> run_heading_recipe(AgentSession& session, DocumentModeState& state,
                                     const std::vector<qdoc::Block>& blocks, size_t instruction);

}  // namespace quen::agent
