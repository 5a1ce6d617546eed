// Document mode's wiring: the replicas receive the room's document traffic, and after every
// relevant change (or on a quiet tick while an instruction waits to settle) the watcher looks
// for a paragraph addressed to the agent.
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "quen/agent/document_mode.h"
#include "quen/agent/model/model_planner.h"
#include "quen/agent/model/planner_config.h"
#include "quen/agent/run/instruction_run.h"
#include "quen/agent/run/session_handler.h"
#include "quen/base/log.h"

namespace quen::agent {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("quen_agent::document");
  return instance;
}

// A paragraph addressed to the agent, as a look examines it: its position is looked up only for
// the few that wait to be acted on.
struct Addressed {
  const std::string& id;
  const std::string& text;
  const std::string& instruction;
  std::optional<std::size_t> index;
};

// Calls `examine` with the paragraphs addressed to the agent in `reading` that may wait to be
// acted on, and forgets the agent's own paragraphs that are no longer addressed. From the kept
// reading only the paragraphs that changed since a look set them aside are examined (`examine`
// returns whether to set one aside: handled, or the agent's own); while a transaction is open
// the reading is not the kept one, and every block is asked.
template <class Examine>
void examine_addressed(DocumentModeState& state, const PrimaryView& reading, std::string_view name,
                       Examine examine) {
  if (state.reading.current(state.replicas->primary->doc).get() != &reading) {
    std::set<std::string> ids;
    for (const auto& found : find_instructions(reading.view.body, name)) {
      const auto& block = reading.view.body[found.index];
      ids.insert(block.id);
      (void)examine(Addressed{block.id, block.text, found.text, found.index});
    }
    state.memory.keep_own_only_where([&](const std::string& id) { return ids.contains(id); });
    return;
  }
  const auto update = state.addressed.update(
      reading, state.reading.take_body_changes(PrimaryReading::BodyReader::Addressed), name);
  if (update.afresh) {
    state.memory.keep_own_only_where(
        [&](const std::string& id) { return state.addressed.contains(id); });
  }
  for (const auto& id : update.lost) state.memory.forget_own(id);
  state.addressed.examine([&](const std::string& id, const AddressedParagraphs::Paragraph& p) {
    return examine(Addressed{id, p.text, p.instruction, std::nullopt});
  });
}

Result<bool> look_for_instruction(AgentSession& session, DocumentModeState& state, bool changed,
                                  bool& layout_lost) {
  // A quiet tick looks only when an instruction waits to settle or a run just ended (another
  // instruction may have been waiting behind it).
  const bool look_again = std::exchange(state.look_again, false);
  if (!changed && !look_again && !state.memory.has_pending()) return false;
  if (!state.replicas->primary) return false;
  // The reading stays with this look until the run it starts is over, whatever the run reads
  // after its own edits.
  auto reading = read_primary(state);
  if (!reading) {
    // Any peer may write a valid change that takes the word-processor layout away (the Body
    // replaced by a number, say). That must not stop the agent: it keeps serving and merging,
    // and looks again once a later change has brought the layout back.
    if (!layout_lost)
      logger().warn(
          fmt::format("the document has lost its word-processor layout; waiting for "
                      "it to return: {}",
                      reading.error().message()));
    layout_lost = true;
    return false;
  }
  if (layout_lost) logger().info("the document has its word-processor layout again");
  layout_lost = false;
  const std::vector<qdoc::Block>& blocks = (*reading)->view.body;
  // Every paragraph a person addressed to the agent counts, in document order: one that was
  // handled (or that the agent wrote, as its replies) never hides those below it. A handled
  // paragraph is never acted on again, so who wrote it is not looked up: the agent's replies
  // stand in handled paragraphs and grow in number over a session. Both are set aside until
  // their block changes.
  const auto& doc = state.replicas->primary->doc;
  const auto& name = session.config().name;
  std::vector<FoundInstruction> found;
  std::set<std::string> waiting;
  examine_addressed(state, **reading, name, [&](const Addressed& paragraph) {
    if (state.memory.handled(paragraph.id) ||
        state.memory.known_own(paragraph.id, paragraph.text)) {
      return true;
    }
    if (written_by(doc, paragraph.id, name)) {
      state.memory.note_own(paragraph.id, paragraph.text);
      return true;
    }
    auto index =
        paragraph.index ? paragraph.index : (*reading)->position(qdoc::Region::Body, paragraph.id);
    if (!index) return false;
    waiting.insert(paragraph.id);
    found.push_back({*index, paragraph.instruction});
    return false;
  });
  std::sort(found.begin(), found.end(),
            [](const FoundInstruction& a, const FoundInstruction& b) { return a.index < b.index; });
  state.memory.keep_pending_only(waiting);

  const Instant now = session.clock().now();
  const Duration settle = session.config().settle;
  for (const auto& instruction : found) {
    const auto& block = blocks[instruction.index];
    const bool act = changed || look_again
                         ? state.memory.ready(block.id, block.text, now, settle)
                         : state.memory.settled(block.id, block.text, now, settle);
    if (!act) continue;
    state.memory.mark_handled(block.id);
    if (auto ran = run_instruction(session, state, block.id, instruction.text, **reading); !ran) {
      return std::unexpected(std::move(ran.error()));
    }
    state.look_again = true;
    return true;
  }
  return false;
}

}  // namespace

void install_document_mode(AgentSession& session) {
  const auto& config = session.config();
  auto handler = std::make_unique<replicas::ReplicaDocumentHandler>(
      replicas::ReplicaDocumentHandler::identity_of(config));
  auto state = std::make_shared<DocumentModeState>();
  state->replicas = &handler->replicas();
  // The provider configuration was read once at connect time; plan with that same profile.
  const auto& model = session.model();
  state->planner = planner_config_from(model.profile ? &*model.profile : nullptr,
                                       config.model_timeout, config.use_model);
  session.set_document_handler(std::move(handler));
  session.set_instruction_watcher(
      [state, layout_lost = false](AgentSession& s, bool changed) mutable {
        return look_for_instruction(s, *state, changed, layout_lost);
      });
}

}  // namespace quen::agent
