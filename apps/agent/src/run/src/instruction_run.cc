// One instruction from decision to the history record: plan (model, else keywords), run the
// steps in order, answer in place when something cannot be done, remove the paragraph when all
// went well, and write the run into the document.
#include "quen/agent/run/instruction_run.h"

#include <algorithm>

#include "quen/actions/context.h"
#include "quen/agent/document/recipe_plans.h"
#include "quen/agent/model/first_prompt.h"
#include "quen/agent/model/model_planner.h"
#include "quen/agent/planning/build_catalogue.h"
#include "quen/agent/planning/content_binding.h"
#include "quen/agent/planning/keyword_planner.h"
#include "quen/agent/planning/resolve_step.h"
#include "quen/agent/run/invoke.h"
#include "quen/agent/run/recipes.h"
#include "quen/agent/run/room_catalogue.h"
#include "quen/base/ascii.h"
#include "quen/base/unicode.h"
#include "quen/qdoc/history.h"

namespace quen::agent {
namespace {

constexpr std::string_view kModelName = "claude-opus-5";

struct Decided {
  std::vector<ResolvedStep> steps;
  std::string decision;
  bool by_model = false;
};

// The history entry of the newest change that neither created the layout nor came from the
// agent: the person who asked.
std::optional<std::string> requester_of(DocumentModeState& state) {
  const auto& primary = *state.replicas->primary;
  return state.requester.of(primary.doc, primary.actor);
}

actions::ActionContext run_context(const SessionConfig& config, const RunRecord& run) {
  actions::ActionContext context;
  context.action_label = "Agent task";
  context.resource = actions::ActionResource{config.record.value_or(""), "document",
                                             config.record.value_or("active document")};
  context.app = actions::ActionApp{config.app, "Agent"};
  if (!run.instruction.empty()) context.purpose = run.instruction;
  context.group = actions::ActionGroup{run.run_key, "agent-run", run.run_key};
  if (run.requester) context.with_facet("assigned-by", *run.requester);
  return context;
}

Decided decide(DocumentModeState& state, const std::string& instruction,
               const std::vector<qdoc::Block>& blocks, const ActionCatalogue& catalogue) {
  // The prompt shows the document's first blocks only; a long document is not walked for it.
  std::vector<PromptBlock> prompt;
  prompt.reserve(std::min(blocks.size(), kPromptBlocks));
  for (const auto& block : blocks) {
    if (prompt.size() == kPromptBlocks) break;
    prompt.push_back({block.kind, block.text});
  }
  auto plan = plan_with_model(state.planner, instruction, prompt, catalogue, kMaxPlanSteps);
  if (plan) {
    std::vector<ResolvedStep> steps;
    for (const auto& step : plan->steps) {
      auto resolved = resolve_step(step.operation, instruction, step.arguments, catalogue.entries);
      if (!resolved) {
        return {
            plan_by_keywords(instruction, catalogue),
            fmt::format("answered {}, which the app does not export", render(resolved.error()))};
      }
      steps.push_back(std::move(*resolved));
    }
    if (plan->then) steps.push_back({PlannedStep{PlannedStep::CannotDo{*plan->then}}, false});
    return {std::move(steps), fmt::format("{}: {}", kModelName, plan->why), true};
  }
  std::string decision;
  switch (plan.error().kind) {
    case PlannerFailure::Kind::SwitchedOff:
      decision = "switched off";
      break;
    case PlannerFailure::Kind::NoModel:
      decision = "no api key";
      break;
    case PlannerFailure::Kind::Failed:
      decision = fmt::format("the call failed: {}", plan.error().text);
      break;
  }
  return {plan_by_keywords(instruction, catalogue), decision, false};
}

std::string quoted_plain(std::string_view text) { return fmt::format("\"{}\"", text); }

// What the decision chose, for the log: the operation ids and recipes in order, a refusal as
// "cannot do".
std::string chosen_steps(const std::vector<ResolvedStep>& steps) {
  std::string chosen;
  for (const auto& resolved : steps) {
    if (!chosen.empty()) chosen += ", ";
    const auto& step = resolved.step;
    if (const auto* invoke = step.get<PlannedStep::Invoke>()) {
      chosen += invoke->operation;
    } else if (step.is<PlannedStep::Table>()) {
      chosen += "recipe table";
    } else if (step.is<PlannedStep::Caption>()) {
      chosen += "recipe caption";
    } else if (step.is<PlannedStep::Heading>()) {
      chosen += "recipe heading";
    } else {
      chosen += "cannot do";
    }
  }
  return chosen.empty() ? "nothing" : chosen;
}

// The blocks of the primary document as they are now and where the instruction stands among
// them (the blocks' size when it is gone): a step that follows a wait reads the document as
// people left it.
struct Present {
  std::shared_ptr<const PrimaryView> reading;
  size_t instruction = 0;
};
Result<Present> present(DocumentModeState& state, const std::string& block_id) {
  auto reading = read_primary(state);
  if (!reading) return std::unexpected(std::move(reading.error()));
  const auto at = (*reading)->position(qdoc::Region::Body, block_id);
  return Present{*reading, at.value_or((*reading)->view.body.size())};
}

// Runs one step; a failure text ends the run with a reply.
Result<std::optional<std::string>> run_step(AgentSession& session, DocumentModeState& state,
                                            const ResolvedStep& resolved,
                                            const std::string& block_id) {
  const auto& name = session.config().name;
  const auto& step = resolved.step;
  if (const auto* cannot = step.get<PlannedStep::CannotDo>()) {
    return fmt::format("{}: I can't {}.", name, quoted_plain(cannot->text));
  }
  if (!step.is<PlannedStep::Invoke>()) {
    auto now = present(state, block_id);
    if (!now) return std::unexpected(std::move(now.error()));
    const std::vector<qdoc::Block>& blocks = now->reading->view.body;
    if (now->instruction == blocks.size()) {
      return fmt::format("{}: the instruction was removed before I could do it.", name);
    }
    Result<RecipeEnd> recipe = RecipeEnd{};
    if (step.is<PlannedStep::Table>()) {
      recipe = run_table_recipe(session, state, blocks, now->instruction);
    } else if (step.is<PlannedStep::Caption>()) {
      recipe = run_caption_recipe(session, state, blocks);
    } else if (step.is<PlannedStep::Heading>()) {
      recipe = run_heading_recipe(session, state, blocks, now->instruction);
    }
    if (!recipe) return std::unexpected(std::move(recipe.error()));
    return recipe->reply;
  }

  const auto& invoke = *step.get<PlannedStep::Invoke>();
  const actions::Outcome* previous = state.previous_outcome ? &*state.previous_outcome : nullptr;
  auto arguments = bind_produced_content(resolved.consumes_content, invoke.arguments, previous);
  if (!arguments) return fmt::format("{}: I couldn't do that - {}", name, arguments.error());

  std::string key = invoke.operation;
  key.push_back('\0');
  key += to_json_text(*arguments);
  if (std::find(state.step_keys.begin(), state.step_keys.end(), key) != state.step_keys.end()) {
    return std::optional<std::string>{};
  }
  state.step_keys.push_back(key);

  auto brokered = cached_brokered_entries(session);
  const CatalogueEntry* entry = find_entry(brokered, invoke.operation);
  if (!entry) {
    if (auto refreshed = refresh_live_catalogue(session); !refreshed) {
      return std::unexpected(std::move(refreshed.error()));
    }
    brokered = cached_brokered_entries(session);
    entry = find_entry(brokered, invoke.operation);
  }
  auto result =
      entry ? invoke_brokered(session, state, *entry, *arguments, invoke.confirmation)
            : invoke_locally(session, state, invoke.operation, *arguments, invoke.confirmation);
  if (!result) return std::unexpected(std::move(result.error()));
  if (const auto* failed = std::get_if<StepFailure>(&*result)) {
    return fmt::format("{}: {}", name, failed->text);
  }
  return std::optional<std::string>{};
}

bool is_launcher_step(const ResolvedStep& resolved, const ActionCatalogue& catalogue) {
  const auto* invoke = resolved.step.get<PlannedStep::Invoke>();
  if (!invoke) return false;
  const auto* entry = find_entry(catalogue.entries, invoke->operation);
  return entry && launcher_target(*entry).has_value();
}

}  // namespace

namespace {

// What a person types as an instruction is short; a paragraph of megabytes is not planned from
// (planning, prompts and the run history all grow with it) but answered in place.
constexpr size_t kMaxPlannedInstructionBytes = 16 * 1024;

Status refuse_too_long(AgentSession& session, DocumentModeState& state, const std::string& block_id,
                       const std::string& instruction) {
  const std::string decision = "refused an instruction too long to act on";
  session.log().warn(decision, {{"block", block_id}, {"bytes", instruction.size()}});
  state.last_decision = decision;
  std::string shown(unicode::slice(instruction, 0, 80));
  shown += "\u2026";
  state.run = RunRecord{shown, decision, "agent-run:" + block_id, {}, requester_of(state)};
  state.step_keys.clear();
  state.previous_outcome.reset();
  state.replicas->primary->action_context = run_context(session.config(), *state.run);
  auto reply = fmt::format(
      "{}: this instruction is too long for me to act on ({} characters; at most {} bytes).",
      session.config().name, unicode::scalar_count(instruction), kMaxPlannedInstructionBytes);
  if (auto replied = reply_in_place(session, state, block_id, reply); !replied) return replied;
  return finish_run(session, state);
}

}  // namespace

Status run_instruction(AgentSession& session, DocumentModeState& state, const std::string& block_id,
                       const std::string& instruction, const PrimaryView& reading) {
  if (!state.replicas->primary) return fail("no document");
  if (instruction.size() > kMaxPlannedInstructionBytes)
    return refuse_too_long(session, state, block_id, instruction);
  const std::vector<qdoc::Block>& blocks = reading.view.body;
  const size_t instruction_index =
      reading.position(qdoc::Region::Body, block_id).value_or(blocks.size());
  // One focus for the whole run, the same for listing the operations and for invoking them:
  // the block the person wrote the instruction under.
  state.focus = instruction_index < blocks.size()
                    ? std::optional<std::string>(blocks[focus_index(blocks, instruction_index)].id)
                    : std::nullopt;
  const auto held = room_catalogue(session.live_catalogue().actions, session.config().permissions,
                                   state, &state.catalogue);
  const ActionCatalogue& catalogue = *held;
  auto decided = decide(state, instruction, blocks, catalogue);
  state.last_decision = decided.decision;
  auto requester = requester_of(state);
  session.log().info(decided.decision, {{"block", block_id},
                                        {"chosen", chosen_steps(decided.steps)},
                                        {"asked", requester.value_or("")},
                                        {"steps", decided.steps.size()},
                                        {"offers", catalogue.entries.size()},
                                        {"decided_by", decided.by_model ? "model" : "keywords"},
                                        {"live", planner_live(state.planner)}});

  state.run = RunRecord{instruction, decided.decision, "agent-run:" + block_id, {}, requester};
  state.step_keys.clear();
  state.previous_outcome.reset();
  if (!state.replicas->primary) return fail("no document");
  state.replicas->primary->action_context = run_context(session.config(), *state.run);

  const auto& name = session.config().name;

  // A refusal met before any launcher step refuses the whole sequence untouched.
  bool launcher_before = false;
  for (const auto& step : decided.steps) {
    if (const auto* cannot = step.step.get<PlannedStep::CannotDo>(); cannot && !launcher_before) {
      session.log().warn("refused a sequence whole; nothing was touched",
                         {{"what", cannot->text}, {"steps", decided.steps.size()}});
      auto reply = fmt::format("{}: I can't {}, so I haven't done any of it.", name,
                               quoted_plain(cannot->text));
      if (auto replied = reply_in_place(session, state, block_id, reply); !replied) {
        return replied;
      }
      return finish_run(session, state);
    }
    if (is_launcher_step(step, catalogue)) launcher_before = true;
  }

  size_t steps_done = 0;
  for (const auto& step : decided.steps) {
    if (session.stop_requested()) {
      // Asked to stop: the edit in progress is finished, the rest is not started, and the
      // instruction says how far the run got.
      session.log().warn("stopped a run as asked",
                         {{"done", steps_done}, {"steps", decided.steps.size()}});
      auto reply = fmt::format("{}: I was stopped after {} of {} steps.", name, steps_done,
                               decided.steps.size());
      if (auto replied = reply_in_place(session, state, block_id, reply); !replied) return replied;
      return finish_run(session, state);
    }
    ++steps_done;
    auto ended = run_step(session, state, step, block_id);
    if (!ended) return std::unexpected(std::move(ended.error()));
    if (*ended) {
      if (auto replied = reply_in_place(session, state, block_id, **ended); !replied) {
        return replied;
      }
      return finish_run(session, state);
    }
  }

  auto now = read_primary(state);
  if (!now) return std::unexpected(std::move(now.error()));
  if ((*now)->block(qdoc::Region::Body, block_id) != nullptr) {
    auto removed =
        apply_reported(session, state, block_id, wp::WordProcessorAction::RemoveBlocks{{block_id}});
    if (!removed) return std::unexpected(std::move(removed.error()));
  }
  return finish_run(session, state);
}

}  // namespace quen::agent
