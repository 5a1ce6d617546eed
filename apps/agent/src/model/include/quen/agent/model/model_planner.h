#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "quen/agent/model/first_prompt.h"
#include "quen/agent/model/planner_config.h"
#include "quen/agent/model/planner_failure.h"
#include "quen/agent/planning/catalogue.h"
#include "quen/agent/planning/plan.h"
#include "quen/base/clock.h"
#include "quen/base/json.h"
#include "quen/model/client_error.h"

namespace quen::agent {

// Most requests one conversation makes.
inline constexpr size_t kModelTurnLimit = 12;
// `max_tokens` of every request.
inline constexpr int kModelMaxTokens = 4096;

// What the conversation needs from outside: a clock for its deadline, the gateway's
// availability check and the gateway call. `live_model_services()` is the real thing; tests may
// wrap it.
struct ModelServices {
  Clock* clock = nullptr;
  std::function<bool(const PlannerConfig&)> available;
  std::function<std::expected<std::string, model::ClientError>(
      const ModelProfile&, const Json& request, Duration remaining)>
      call;
};
ModelServices live_model_services();

// Whether a model decides: model planning is on, a profile is configured, and the gateway says
// the model can be asked.
bool planner_live(const PlannerConfig& config);
bool planner_live(const PlannerConfig& config, const ModelServices& services);

// Asks the model which published operations carry out the instruction, through a short
// tool-use conversation bounded as a whole by `config.model_timeout`. A failure ends the
// conversation at once; no partial plan is returned.
std::expected<Plan, PlannerFailure> plan_with_model(const PlannerConfig& config,
                                                    std::string_view instruction,
                                                    std::span<const PromptBlock> blocks,
                                                    const ActionCatalogue& catalogue,
                                                    size_t max_steps);
std::expected<Plan, PlannerFailure> plan_with_model(
    const PlannerConfig& config, std::string_view instruction, std::span<const PromptBlock> blocks,
    const ActionCatalogue& catalogue, size_t max_steps, const ModelServices& services);

// Logs the choice of decider at start-up: "a model chooses from the app's exported actions" or
// "no model available; the keyword vocabulary chooses", with `live`, `model` and `timeout_ms`.
void log_decider_choice(const PlannerConfig& config, bool live);

}  // namespace quen::agent
