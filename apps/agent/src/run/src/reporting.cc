// Every edit the agent makes to the primary document goes through here, so the room sees it
// happen: an activity record, a caret on the block, the change, a highlight of inserted text.
#include <thread>

#include "quen/agent/replicas/apply_locally.h"
#include "quen/agent/run/instruction_run.h"
#include "quen/agent/run/step_label.h"
#include "quen/base/unicode.h"
#include "quen/qdoc/model.h"
#include "quen/wp/apply.h"

namespace quen::agent {
namespace {

std::string to_hex(const automerge::ActorId& actor) { return actor.hex(); }

std::vector<std::string> block_path(const std::string& block_id) { return {"wp_block", block_id}; }

Status send(AgentSession& session, collab::Message message) {
  return session.collab().send(message);
}

Status send_caret(AgentSession& session, const std::string& block_id, uint64_t offset) {
  return send(session, collab::Presence{collab::Presence::Caret{{block_path(block_id), offset}}});
}

uint64_t block_length(const automerge::Document& doc, const std::string& block_id) {
  auto handle = qdoc::model::open(doc);
  if (!handle) return 0;
  auto text = qdoc::model::block_text(doc, *handle, block_id);
  return text ? unicode::scalar_count(*text) : 0;
}

std::string context_json(const replicas::Replica& replica) {
  return replica.action_context ? to_json_text(replica.action_context->to_json()) : "null";
}

}  // namespace

std::optional<std::string> newest_entry_id(const automerge::Document& doc) {
  auto versions = qdoc::history::versions(doc);
  for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
    if (qdoc::history::is_schema_genesis(*it)) continue;
    return qdoc::history_source::entry_id_from_hash(it->hash);
  }
  return std::nullopt;
}

Result<std::shared_ptr<const PrimaryView>> read_primary(DocumentModeState& state) {
  if (!state.replicas->primary) return fail("no document");
  return state.reading.of(state.replicas->primary->doc);
}

Status apply_reported(AgentSession& session, DocumentModeState& state, const std::string& block_id,
                      const wp::WordProcessorAction& action) {
  const auto& config = session.config();
  auto* primary = state.replicas->primary ? &*state.replicas->primary : nullptr;
  const auto before = primary ? newest_entry_id(primary->doc) : std::nullopt;
  const std::string label = step_label(action);

  collab::ActivityRecord activity;
  activity.invocation = Uuid::v4();
  activity.agent = config.name;
  activity.action = "word-processor.edit";
  activity.label = label;
  activity.app_label = "Word Processor";
  activity.resource_id = "word-processor.document";
  activity.resource_label = config.record.value_or("Open document");
  activity.action_context_json = primary ? context_json(*primary) : "null";
  activity.state = collab::ActivityRecord::State::Running;
  if (auto sent = send(session, collab::Presence{activity}); !sent) return sent;

  if (auto sent = send_caret(session, block_id, primary ? block_length(primary->doc, block_id) : 0);
      !sent) {
    return sent;
  }
  if (!primary) return fail("no document yet");

  // The reading the run acted on is usually still the document as it is: its texts stand in
  // for reading every text again before the action.
  auto outcome = replicas::apply_locally(
      *primary, action.variant_name(), replicas::ApplyPath::WordProcessorRecord,
      [&](automerge::Document& doc) { return wp::apply(action, doc); },
      lend_texts(state.reading, primary->doc));
  if (!outcome) return std::unexpected(std::move(outcome.error()));

  if (auto* changes = std::get_if<replicas::ChangesToPublish>(&*outcome)) {
    auto published = send(session, collab::DocumentState{collab::DocumentState::Kind::Changes,
                                                         std::move(changes->bytes)});
    if (!published) return published;
    if (const auto* splice = std::get_if<wp::WordProcessorAction::SpliceText>(&action.value);
        splice && !splice->ins.empty()) {
      const uint64_t end = splice->at + unicode::scalar_count(splice->ins);
      auto highlight = send(session, collab::Presence{collab::Presence::Highlight{
                                         block_path(splice->block), splice->at, end}});
      if (!highlight) return highlight;
      if (auto caret = send_caret(session, splice->block, end); !caret) return caret;
    }
    activity.state = collab::ActivityRecord::State::Completed;
    if (auto sent = send(session, collab::Presence{activity}); !sent) return sent;
    session.log().info(fmt::format("applied {}", label), {{"block", block_id}});
    auto after = newest_entry_id(primary->doc);
    if (after && after != before && state.run) {
      state.run->steps.push_back({config.app, config.record.value_or(""), label, *after});
    }
  } else {
    activity.state = collab::ActivityRecord::State::Completed;
    activity.code = "no_change";
    activity.message = "The operation made no change";
    if (auto sent = send(session, collab::Presence{activity}); !sent) return sent;
    session.log().warn(fmt::format("{} changed nothing", label), {{"block", block_id}});
  }
  if (config.pace > Duration::zero()) session.clock().sleep_for(config.pace);
  return {};
}

Status reply_in_place(AgentSession& session, DocumentModeState& state,
                      const std::vector<qdoc::Block>& blocks, const std::string& block_id,
                      const std::string& reply) {
  uint64_t length = 0;
  for (const auto& block : blocks) {
    if (block.id == block_id) length = unicode::scalar_count(block.text);
  }
  return apply_reported(
      session, state, block_id,
      wp::WordProcessorAction::SpliceText{wp::Region::Body, block_id, 0, length, reply});
}

Status finish_run(AgentSession& session, DocumentModeState& state) {
  auto run = std::move(state.run);
  state.run.reset();
  if (!run) return {};
  if (auto* primary = state.replicas->primary ? &*state.replicas->primary : nullptr) {
    auto& doc = primary->doc;
    doc.set_actor(primary->actor);
    auto wrote = qdoc::history_source::runs::record_run_with_details(
        doc, run->instruction, to_hex(primary->actor), run->requester, run->instruction,
        run->decision, run->steps);
    if (!wrote) return std::unexpected(std::move(wrote.error()));
    if (*wrote) {
      qdoc::history::commit_stamped(doc);
      auto bytes = doc.save_incremental();
      if (!bytes.empty()) {
        auto sent = session.collab().send(
            collab::DocumentState{collab::DocumentState::Kind::Changes, std::move(bytes)});
        if (!sent) return sent;
      }
    }
  }
  if (state.replicas->primary) state.replicas->primary->action_context.reset();
  for (auto& [name, replica] : state.replicas->others) replica.action_context.reset();
  return {};
}

}  // namespace quen::agent
