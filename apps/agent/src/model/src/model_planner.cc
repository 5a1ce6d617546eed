#include "quen/agent/model/model_planner.h"

#include <chrono>
#include <optional>
#include <vector>

#include "quen/agent/planning/catalogue_tools.h"
#include "quen/base/log.h"
#include "quen/model/gateway.h"

namespace quen::agent {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("quen_agent::model");
  return instance;
}

long whole_millis(Duration duration) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

std::unexpected<PlannerFailure> failed(std::string text) {
  logger().debug("the model conversation failed", {{"error", text}});
  return std::unexpected(PlannerFailure::failed(std::move(text)));
}

// One tool call the model made, in the order it made them.
struct ToolCall {
  std::string id;
  std::string name;
  Json input;
};

// What one response asks for: a plan, or discovery calls to run.
struct TurnRequest {
  std::optional<Json> plan_input;
  std::vector<ToolCall> calls;
};

std::expected<TurnRequest, std::string> read_tool_calls(const Json& content) {
  TurnRequest turn;
  for (const auto& block : content) {
    if (!block.is_object()) continue;
    auto type = block.find("type");
    if (type == block.end() || !type->is_string() || type->get<std::string>() != "tool_use") {
      continue;  // text the model writes is not a call
    }
    auto id = block.find("id");
    if (id == block.end() || !id->is_string()) return std::unexpected("tool call had no id");
    auto name = block.find("name");
    if (name == block.end() || !name->is_string()) return std::unexpected("tool call had no name");
    auto input = block.find("input");
    ToolCall call{id->get<std::string>(), name->get<std::string>(),
                  input == block.end() ? Json() : *input};
    if (turn.plan_input || (call.name == "plan" && !turn.calls.empty())) {
      return std::unexpected("plan must be the only tool call in its turn");
    }
    if (call.name == "plan") {
      turn.plan_input = std::move(call.input);
    } else {
      turn.calls.push_back(std::move(call));
    }
  }
  return turn;
}

Json build_request(const ModelProfile& profile, const ConversationState& state, size_t max_steps,
                   const Json& messages) {
  Json request;
  request["model"] = profile.model_id();
  request["max_tokens"] = kModelMaxTokens;
  request["system"] = std::string(kSystemPrompt);
  request["tools"] = tool_definitions(state.listed, max_steps);
  request["messages"] = messages;
  return request;
}

}  // namespace

ModelServices live_model_services() {
  ModelServices services;
  services.clock = &system_clock();
  services.available = [](const PlannerConfig& config) {
    return config.profile.has_value() && model::gateway::available(config.profile->provider);
  };
  services.call = [](const ModelProfile& profile, const Json& request, Duration remaining) {
    return model::gateway::plan(profile.provider, profile.model_id(), request, remaining);
  };
  return services;
}

bool planner_live(const PlannerConfig& config, const ModelServices& services) {
  return config.use_model && config.profile.has_value() && services.available(config);
}

bool planner_live(const PlannerConfig& config) {
  return planner_live(config, live_model_services());
}

std::expected<Plan, PlannerFailure> plan_with_model(const PlannerConfig& config,
                                                    std::string_view instruction,
                                                    std::span<const PromptBlock> blocks,
                                                    const ActionCatalogue& catalogue,
                                                    size_t max_steps) {
  return plan_with_model(config, instruction, blocks, catalogue, max_steps, live_model_services());
}

std::expected<Plan, PlannerFailure> plan_with_model(
    const PlannerConfig& config, std::string_view instruction, std::span<const PromptBlock> blocks,
    const ActionCatalogue& catalogue, size_t max_steps, const ModelServices& services) {
  if (!config.use_model) return std::unexpected(PlannerFailure::switched_off());
  if (!config.profile || !services.available(config)) {
    return std::unexpected(PlannerFailure::no_model());
  }
  const ModelProfile& profile = *config.profile;
  if (!profile.discovery_negotiated) {
    return failed("OpenAI-compatible action discovery has not been negotiated for this provider");
  }

  Clock& clock = services.clock != nullptr ? *services.clock : system_clock();
  const Instant started = clock.now();
  ConversationState state;
  Json messages = Json::array();
  messages.push_back(Json{{"role", "user"}, {"content", first_prompt(blocks, instruction)}});

  for (size_t turn = 0; turn < kModelTurnLimit; ++turn) {
    Json request = build_request(profile, state, max_steps, messages);
    Duration remaining = config.model_timeout - (clock.now() - started);
    if (remaining <= Duration::zero()) return failed("the call timed out");

    logger().debug(
        "asking the model",
        {{"turn", turn}, {"model", profile.model_id()}, {"remaining_ms", whole_millis(remaining)}});
    auto body = services.call(profile, request, remaining);
    if (!body) return failed(body.error().display());

    Json response;
    try {
      response = Json::parse(*body);
    } catch (const Json::exception& error) {
      return failed(fmt::format("unreadable action response: {}", error.what()));
    }
    if (response.is_object()) {
      auto stop = response.find("stop_reason");
      if (stop != response.end() && stop->is_string() && stop->get<std::string>() == "refusal") {
        return failed("the model declined the action request");
      }
    }
    if (!response.is_object() || !response.contains("content") || !response["content"].is_array()) {
      return failed("action response had no content blocks");
    }
    const Json& content = response["content"];

    auto calls = read_tool_calls(content);
    if (!calls) return failed(calls.error());
    if (calls->plan_input) {
      auto plan = parse_plan(*calls->plan_input, state.listed, max_steps);
      if (!plan) return failed(plan.error());
      logger().debug("the model submitted a plan", {{"turn", turn}, {"steps", plan->steps.size()}});
      return std::move(*plan);
    }
    if (calls->calls.empty())
      return failed("the model neither discovered actions nor submitted a plan");

    messages.push_back(Json{{"role", "assistant"}, {"content", content}});
    Json results = Json::array();
    for (const auto& call : calls->calls) {
      logger().debug("the model asked a tool", {{"turn", turn}, {"tool", call.name}});
      results.push_back(Json{{"type", "tool_result"},
                             {"tool_use_id", call.id},
                             {"content", run_tool(call.name, call.input, catalogue, state)}});
    }
    messages.push_back(Json{{"role", "user"}, {"content", std::move(results)}});
  }
  return failed("the model exhausted the action-discovery turn limit");
}

void log_decider_choice(const PlannerConfig& config, bool live) {
  static const log::Logger session("quen_agent::session");
  const char* message = live ? "a model chooses from the app's exported actions"
                             : "no model available; the keyword vocabulary chooses";
  long timeout_ms = whole_millis(config.model_timeout);
  if (config.profile) {
    session.info(
        message,
        {{"live", live}, {"model", config.profile->model_id()}, {"timeout_ms", timeout_ms}});
  } else {
    session.info(message, {{"live", live}, {"timeout_ms", timeout_ms}});
  }
}

}  // namespace quen::agent
