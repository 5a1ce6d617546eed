/*
 * Reads and writes the agent work record kept in the "work" map of a message. Two stored forms are
 * accepted: the current one, where state with since, reasoning and each step outcome are JSON
 * texts, and an older one of nested maps with "kind" and "present" entries and bare outcome words.
 * read_agent_work builds an AgentWork from either form. write_agent_work reads what is stored
 * first and puts only what differs, so writing the same work twice adds no operations. Steps left
 * out of a new trace stay in the document with "present" false, and eight-digit list-index keys
 * keep their key through the "legacy_step_" id prefix.
 */
#include "quen/chat/agent_work.h"

#include <algorithm>
#include <map>

#include "quen/chat/records_json.h"

namespace quen::chat {
namespace {

// The state map of the older form: its "kind" names the state.
std::optional<AgentWorkState> older_state(const Document& doc, const ObjId& state) {
  // Only these five names give a state; any other kind, an empty one included, yields nullopt, and
  // read_agent_work then reads the whole record as absent.
  const std::string kind = string_or_empty(doc, state, "kind");
  if (kind == "taken") return AgentWorkState{AgentWorkState::Taken{}};
  if (kind == "waiting")
    return AgentWorkState{AgentWorkState::Waiting{string_or_empty(doc, state, "app")}};
  if (kind == "doing") {
    return AgentWorkState{AgentWorkState::Doing{string_or_empty(doc, state, "did"),
                                                string_or_empty(doc, state, "about")}};
  }
  if (kind == "done")
    return AgentWorkState{AgentWorkState::Done{string_or_empty(doc, state, "did")}};
  if (kind == "refused") return AgentWorkState{AgentWorkState::Refused{}};
  return std::nullopt;
}

std::optional<AgentReasoning> read_reasoning(const Document& doc, const ObjId& work) {
  // A map under "reasoning" is the older form and is checked before the text form. It counts only
  // when its "present" flag is set, and an unknown route drops it.
  if (auto older = get_map(doc, work, "reasoning")) {
    if (!flag(doc, *older, "present")) return std::nullopt;
    const std::string route = string_or_empty(doc, *older, "route");
    AgentReasoning reasoning;
    if (route == "model") {
      reasoning.route = AgentReasoning::Route::Model;
    } else if (route == "floor") {
      reasoning.route = AgentReasoning::Route::Floor;
    } else {
      return std::nullopt;
    }
    reasoning.why = string_or_empty(doc, *older, "why");
    return reasoning;
  }
  // Any failure to parse, the stored text null included, reads as no reasoning rather than as an
  // error.
  auto parsed = parse_record<AgentReasoning>(string_or_empty(doc, work, "reasoning"));
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// The older outcome is a bare word; only "refused" carries data, its reason read from the step
// map's "why".
std::optional<AgentStepOutcome> older_outcome(const Document& doc, const ObjId& step,
                                              std::string_view name) {
  if (name == "asked") return AgentStepOutcome{AgentStepOutcome::Asked{}};
  if (name == "applied") return AgentStepOutcome{AgentStepOutcome::Applied{}};
  if (name == "no_change") return AgentStepOutcome{AgentStepOutcome::NoChange{}};
  if (name == "refused") {
    return AgentStepOutcome{AgentStepOutcome::Refused{string_or_empty(doc, step, "why")}};
  }
  return std::nullopt;
}

// Eight ASCII digits: a list index of the older form.
bool is_legacy_index(std::string_view key) {
  // For example "00000001" qualifies, while "0000001" (seven digits) or "0000000a" does not.
  return key.size() == 8 && std::ranges::all_of(key, [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<AgentStep> read_trace(const Document& doc, const ObjId& work) {
  std::vector<AgentStep> steps;
  auto trace = get_map(doc, work, "trace");
  if (!trace) return steps;
  // Map keys come in whatever order the document gives; the sort at the end sets the trace order.
  for (const auto& key : doc.keys(*trace)) {
    auto step = get_map(doc, *trace, key);
    // A step whose "present" is false or not set at all is skipped.
    if (!step || !flag(doc, *step, "present")) continue;
    const std::string outcome_text = string_or_empty(doc, *step, "outcome");
    std::optional<AgentStepOutcome> outcome;
    // The JSON text of the current form is tried first. When it does not parse, the same text is
    // taken as an older bare word, and a word outside the four known ones drops the step.
    if (auto parsed = parse_record<AgentStepOutcome>(outcome_text)) {
      outcome = std::move(*parsed);
    } else {
      outcome = older_outcome(doc, *step, outcome_text);
    }
    if (!outcome) continue;
    // A negative sequence is clamped to zero, so -4 reads as 0 and sorts among the first steps.
    const int64_t sequence = int_or_zero(doc, *step, "sequence");
    // An older list-index key gets the "legacy_step_" prefix in its id; stored_key strips it again
    // on write, so the step goes back under its own key.
    steps.push_back({is_legacy_index(key) ? "legacy_step_" + key : key,
                     static_cast<uint64_t>(sequence < 0 ? 0 : sequence),
                     string_or_empty(doc, *step, "resource"), string_or_empty(doc, *step, "label"),
                     std::move(*outcome)});
  }
  // Steps are ordered by sequence, then by id. For example b(3), a(3), c(1) come out as c, a, b.
  std::ranges::stable_sort(steps, [](const AgentStep& a, const AgentStep& b) {
    if (a.sequence != b.sequence) return a.sequence < b.sequence;
    return a.id < b.id;
  });
  return steps;
}

// The key a step is stored under: its id, or the list index it came from in the older form.
std::string stored_key(const std::string& id) {
  // Inverse of the prefix added in read_trace: "legacy_step_00000003" is stored under "00000003".
  // An id with the prefix but without eight digits after it is stored as it stands.
  constexpr std::string_view kLegacy = "legacy_step_";
  if (id.starts_with(kLegacy) && is_legacy_index(std::string_view(id).substr(kLegacy.size()))) {
    return id.substr(kLegacy.size());
  }
  return id;
}

}  // namespace

std::optional<AgentWork> read_agent_work(const Document& doc, const ObjId& message) {
  // With no work map there is nothing to read.
  auto work = get_map(doc, message, "work");
  if (!work) return std::nullopt;
  AgentWork out;
  // The older state map is consulted only when the transition text does not parse. There "since"
  // is a separate entry and reads as zero when missing.
  if (auto transition =
          parse_record<StoredAgentTransition>(string_or_empty(doc, *work, "transition"))) {
    out.state = std::move(transition->state);
    out.since = transition->since;
  } else {
    auto state_map = get_map(doc, *work, "state");
    if (!state_map) return std::nullopt;
    auto state = older_state(doc, *state_map);
    if (!state) return std::nullopt;
    out.state = std::move(*state);
    out.since = int_or_zero(doc, *work, "since");
  }
  out.reasoning = read_reasoning(doc, *work);
  out.trace = read_trace(doc, *work);
  return out;
}

Status write_agent_work(Document& doc, const ObjId& message, const AgentWork& work) {
  // The stored work is read first so that each part below is written only when it differs.
  const std::optional<AgentWork> old = read_agent_work(doc, message);
  // Gets or creates the work map, so the first write to a message creates it.
  auto work_map = map_at(doc, message, "work");
  if (!work_map) return std::unexpected(std::move(work_map.error()));
  // State and since are one text, rewritten together when either changes or nothing readable was
  // stored.
  if (!old || old->since != work.since || old->state != work.state) {
    auto put_transition = put(doc, *work_map, "transition",
                              record_text(StoredAgentTransition{work.state, work.since}));
    if (!put_transition) return put_transition;
  }
  if (!old || old->reasoning != work.reasoning) {
    // An absent reasoning is written as the text null, which read_reasoning reads back as no
    // reasoning.
    if (auto written = put(doc, *work_map, "reasoning", record_text(work.reasoning)); !written) {
      return written;
    }
  }
  auto trace = map_at(doc, *work_map, "trace");
  if (!trace) return std::unexpected(std::move(trace.error()));

  // Old steps indexed by id; the pointers refer into old->trace, which lives until the function
  // returns.
  std::map<std::string, const AgentStep*, std::less<>> old_steps;
  if (old) {
    for (const auto& step : old->trace) old_steps.emplace(step.id, &step);
  }
  for (const auto& step : work.trace) {
    // A step with an empty id is never written.
    if (step.id.empty()) continue;
    auto found = old_steps.find(step.id);
    const AgentStep* before = found == old_steps.end() ? nullptr : found->second;
    // An unchanged step adds no operations, which keeps a repeated write free of changes.
    if (before && *before == step) continue;
    const std::string key = stored_key(step.id);
    // Checked before map_at, which would create the map and hide whether the key was new.
    const bool existed = get_map(doc, *trace, key).has_value();
    auto step_map = map_at(doc, *trace, key);
    if (!step_map) return std::unexpected(std::move(step_map.error()));
    // Set on every written step, so a step dropped earlier and given again becomes present once
    // more.
    if (auto s = put(doc, *step_map, "present", true); !s) return s;
    // Sequence, resource and label are written only when the step map is new; for an existing key
    // the stored values are kept.
    if (!existed) {
      if (auto s = put(doc, *step_map, "sequence", static_cast<int64_t>(step.sequence)); !s) {
        return s;
      }
      if (auto s = put(doc, *step_map, "resource", step.resource); !s) return s;
      if (auto s = put(doc, *step_map, "label", step.label); !s) return s;
    }
    // The outcome is written for a new step or when it changed.
    if (!before || before->outcome != step.outcome) {
      if (auto s = put(doc, *step_map, "outcome", record_text(step.outcome)); !s) return s;
    }
  }
  // Old steps missing from the new trace are only marked not present; their other entries stay in
  // the document.
  for (const auto& [id, step] : old_steps) {
    const bool kept =
        std::ranges::any_of(work.trace, [&](const AgentStep& s) { return s.id == id; });
    if (kept) continue;
    // A step that has no map under its stored key is left alone.
    if (auto step_map = get_map(doc, *trace, stored_key(id))) {
      if (auto s = put(doc, *step_map, "present", false); !s) return s;
    }
  }
  return {};
}

}  // namespace quen::chat
