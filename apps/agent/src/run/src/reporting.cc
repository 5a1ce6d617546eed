// Every edit the agent makes to the primary document goes through here, so the room sees it
// happen: an activity record, a caret on the block, the change, a highlight of inserted text.
#include <algorithm>
#include <thread>

#include "quen/agent/replicas/apply_locally.h"
#include "quen/agent/run/instruction_run.h"
#include "quen/agent/run/step_label.h"
#include "quen/base/unicode.h"
#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/id_gen.h"
#include "quen/qdoc/model.h"
#include "quen/wp/apply.h"

namespace quen::agent {
namespace {

// The hex form of the primary's actor is what finish_run records as the author of the run.
std::string to_hex(const automerge::ActorId& actor) { return actor.hex(); }

// Both the caret and the highlight address a block by this path, the "wp_block" key followed by
// the block id.
std::vector<std::string> block_path(const std::string& block_id) { return {"wp_block", block_id}; }

Status send(AgentSession& session, collab::Message message) {
  return session.collab().send(message);
}

// The offset counts Unicode scalar values, the same unit block_length and the splice highlight
// use.
Status send_caret(AgentSession& session, const std::string& block_id, uint64_t offset) {
  return send(session, collab::Presence{collab::Presence::Caret{{block_path(block_id), offset}}});
}

// Returns 0 when the document has no qdoc schema or the block has no text. The caret then falls
// back to the start of the block instead of the call failing.
uint64_t block_length(const automerge::Document& doc, const std::string& block_id) {
  auto handle = qdoc::model::open(doc);
  if (!handle) return 0;
  auto text = qdoc::model::block_text(doc, *handle, block_id);
  return text ? unicode::scalar_count(*text) : 0;
}

// Marks every character of a Body block's text as written by `author`.
Status mark_whole_block(automerge::Document& doc, const std::string& block_id,
                        const std::string& author) {
  auto handle = qdoc::model::open(doc);
  if (!handle) return fail("the document has no qdoc schema: {}", handle.error().message());
  auto body = qdoc::model::region_obj(doc, *handle, qdoc::Region::Body);
  auto block = body ? qdoc::model::block_obj(doc, *body, block_id) : std::nullopt;
  auto text = block ? doc.get(*block, automerge::Prop(std::string("text"))) : std::nullopt;
  // This fails when the block is not in the Body region, or when its "text" entry is missing or is
  // not an object.
  if (!text || !text->is_object) return fail("block {} has no text", block_id);
  auto ids = qdoc::IdGen::from_actor_hex(doc.actor().hex());
  qdoc::MutCtx ctx{doc, *handle, ids};
  // The range runs from 0 to the scalar count taken after the action. A 5-scalar reply therefore
  // marks [0, 5), covering the text just written.
  return qdoc::DocMut::stage_mark(ctx, text->obj_id, 0,
                                  unicode::scalar_count(doc.text(text->obj_id)), "author",
                                  qdoc::AttrValue(author));
}

// A replica without an action context gives the literal "null", so the record always carries a
// JSON value.
std::string context_json(const replicas::Replica& replica) {
  return replica.action_context ? to_json_text(replica.action_context->to_json()) : "null";
}

}  // namespace

// Walks the versions from newest to oldest and skips schema-genesis versions. It returns nullopt
// when every version is genesis or there are none.
std::optional<std::string> newest_entry_id(const automerge::Document& doc) {
  auto versions = qdoc::history::versions(doc);
  for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
    if (qdoc::history::is_schema_genesis(*it)) continue;
    return qdoc::history_source::entry_id_from_hash(it->hash);
  }
  return std::nullopt;
}

// Fails with "no document" when there is no primary replica. Otherwise it returns what
// state.reading gives for the primary's document.
Result<std::shared_ptr<const PrimaryView>> read_primary(DocumentModeState& state) {
  if (!state.replicas->primary) return fail("no document");
  return state.reading.of(state.replicas->primary->doc);
}

// The listing is forgotten whenever state.reading has done a whole read since the listing was last
// taken. A full reread therefore also refreshes the history. Callers must have a primary replica.
const wp::RevisionListing& primary_history(DocumentModeState& state) {
  if (state.reading.whole_reads() != state.revisions_at_whole_read) {
    state.revisions.forget();
    state.revisions_at_whole_read = state.reading.whole_reads();
  }
  return state.revisions.of(state.replicas->primary->doc);
}

// First sends a Running activity record, then a caret at the end of the block, and only after that
// requires a document. It then applies the action locally, optionally marking the whole block with
// the replica's author. A refused or failed action is rolled back, reported as Failed and returned
// as Refused or Failed. Published changes are followed by a highlight and caret for inserted text,
// a Completed record and a run step. With no changes it reports no_change. Both of those end with
// a pause of config.pace.
Result<EditEnd> apply_reported(AgentSession& session, DocumentModeState& state,
                               const std::string& block_id, const wp::WordProcessorAction& action,
                               Authorship authorship) {
  const auto& config = session.config();
  auto* primary = state.replicas->primary ? &*state.replicas->primary : nullptr;
  const std::string label = step_label(action);

  collab::ActivityRecord activity;
  // Each call gets a new invocation id. The same record object is re-sent with a new state later,
  // so the Failed or Completed presence matches this Running one.
  activity.invocation = Uuid::v4();
  activity.agent = config.name;
  activity.action = "word-processor.edit";
  activity.label = label;
  activity.app_label = "Word Processor";
  activity.resource_id = "word-processor.document";
  activity.resource_label = config.record.value_or("Open document");
  activity.action_context_json = primary ? context_json(*primary) : "null";
  activity.state = collab::ActivityRecord::State::Running;
  if (auto sent = send(session, collab::Presence{activity}); !sent) {
    return std::unexpected(std::move(sent.error()));
  }

  // For a block whose text is "Hello", the caret goes to offset 5. Without a primary it goes to
  // offset 0.
  if (auto sent = send_caret(session, block_id, primary ? block_length(primary->doc, block_id) : 0);
      !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  if (!primary) return fail("no document yet");

  // The reading the run acted on is usually still the document as it is: its texts stand in
  // for reading every text again before the action.
  bool refused = false;
  // refused is set only when wp::apply fails. A failure in mark_whole_block or in apply_locally
  // itself skips the rollback branch and is returned as an error below.
  auto outcome = replicas::apply_locally(
      *primary, action.variant_name(), replicas::ApplyPath::WordProcessorRecord,
      [&](automerge::Document& doc) -> Status {
        if (auto applied = wp::apply(action, doc); !applied) {
          refused = true;
          return applied;
        }
        // A replica with an empty author leaves the new text unmarked.
        if (authorship == Authorship::WholeBlock && !primary->author.empty()) {
          return mark_whole_block(doc, block_id, primary->author);
        }
        return {};
      },
      lend_texts(state.reading, primary->doc));
  if (!outcome && refused) {
    // Nothing of an edit that was refused or failed stays behind.
    primary->doc.rollback();
    // The applying layer names the action before the word processor's own message.
    const bool failed_after_checks =
        outcome.error().message().find(wp::kEditFailed) != std::string::npos;
    session.log().warn(
        failed_after_checks ? "the edit could not be completed; it was left out"
                            : "the document no longer takes this edit; it was left out",
        {{"block", block_id}, {"action", label}, {"error", outcome.error().message()}});
    // The record keeps its invocation id. Its code is "failed" when the message contains
    // wp::kEditFailed and "refused" otherwise. Both outcomes are returned as values, not errors.
    activity.state = collab::ActivityRecord::State::Failed;
    activity.code = failed_after_checks ? "failed" : "refused";
    activity.message = outcome.error().message();
    if (auto sent = send(session, collab::Presence{activity}); !sent) {
      return std::unexpected(std::move(sent.error()));
    }
    return failed_after_checks ? EditEnd::Failed : EditEnd::Refused;
  }
  // Any other failure is returned as the error itself, and no Failed activity record is sent for
  // it.
  if (!outcome) return std::unexpected(std::move(outcome.error()));

  if (auto* changes = std::get_if<replicas::ChangesToPublish>(&*outcome)) {
    // The changes are sent before the highlight and the caret, so they are published before any
    // presence refers to the new text.
    auto published = send(session, collab::DocumentState{collab::DocumentState::Kind::Changes,
                                                         std::move(changes->bytes)});
    if (!published) return std::unexpected(std::move(published.error()));
    if (const auto* splice = std::get_if<wp::WordProcessorAction::SpliceText>(&action.value);
        splice && !splice->ins.empty()) {
      // Splicing "Größe" at 3 gives end = 3 + 5 = 8. The highlight then covers [3, 8) and the
      // caret moves to 8. A splice with nothing inserted sends neither.
      const uint64_t end = splice->at + unicode::scalar_count(splice->ins);
      auto highlight = send(session, collab::Presence{collab::Presence::Highlight{
                                         block_path(splice->block), splice->at, end}});
      if (!highlight) return std::unexpected(std::move(highlight.error()));
      if (auto caret = send_caret(session, splice->block, end); !caret) {
        return std::unexpected(std::move(caret.error()));
      }
    }
    activity.state = collab::ActivityRecord::State::Completed;
    if (auto sent = send(session, collab::Presence{activity}); !sent) {
      return std::unexpected(std::move(sent.error()));
    }
    session.log().info(fmt::format("applied {}", label), {{"block", block_id}});
    // The entry id comes from the newest change apply_locally reported, or else from the newest
    // non-genesis version. A step is recorded only when an id was found and a run is in progress.
    auto after = changes->newest ? qdoc::history_source::entry_id_from_hash(*changes->newest)
                                 : newest_entry_id(primary->doc);
    if (after && state.run) {
      // finish_run writes these steps into the run record.
      state.run->steps.push_back({config.app, config.record.value_or(""), label, *after});
    }
  } else {
    // A no-change edit still counts as Applied and is marked Completed, but it carries the code
    // no_change and is logged as a warning.
    activity.state = collab::ActivityRecord::State::Completed;
    activity.code = "no_change";
    activity.message = "The operation made no change";
    if (auto sent = send(session, collab::Presence{activity}); !sent) {
      return std::unexpected(std::move(sent.error()));
    }
    session.log().warn(fmt::format("{} changed nothing", label), {{"block", block_id}});
  }
  // The pause follows applied and no-change edits. Refused or failed edits return before reaching
  // it.
  if (config.pace > Duration::zero()) session.clock().sleep_for(config.pace);
  return EditEnd::Applied;
}

// Replaces the whole instruction paragraph with the reply and marks it as the replica author's.
// For a paragraph "Claude: do something", that is SpliceText{Body, id, 0, 20, reply}. A missing
// paragraph is logged and counts as success. A Refused or Failed end also returns success, because
// only errors are passed on.
Status reply_in_place(AgentSession& session, DocumentModeState& state, const std::string& block_id,
                      const std::string& reply) {
  // The paragraph as it is now: people may have shortened, lengthened or removed it while the
  // agent waited for the catalogue or for another participant.
  auto now = read_primary(state);
  if (!now) return std::unexpected(std::move(now.error()));
  const qdoc::Block* block = (*now)->block(qdoc::Region::Body, block_id);
  if (block == nullptr) {
    session.log().warn("the instruction paragraph is gone, so the reply was not written",
                       {{"block", block_id}, {"reply", reply}});
    return {};
  }
  // The delete count is measured on the text as it is now, so it matches the current paragraph.
  const uint64_t length = unicode::scalar_count(block->text);
  auto replied = apply_reported(
      session, state, block_id,
      wp::WordProcessorAction::SpliceText{wp::Region::Body, block_id, 0, length, reply},
      Authorship::WholeBlock);
  if (!replied) return std::unexpected(std::move(replied.error()));
  return {};
}

// Takes the run out of the state before anything else, so it is cleared even when writing the
// record fails. With a primary, the run record is written as the primary's actor. When something
// was written, it is committed with a stamp and its incremental bytes are sent. Action contexts
// are cleared only when no error returned earlier.
Status finish_run(AgentSession& session, DocumentModeState& state) {
  auto run = std::move(state.run);
  // Resetting leaves state.run empty whatever the moved-from state of its type is.
  state.run.reset();
  if (!run) return {};
  if (auto* primary = state.replicas->primary ? &*state.replicas->primary : nullptr) {
    auto& doc = primary->doc;
    // This attributes the record's changes to the same actor whose hex is passed as the run's
    // author.
    doc.set_actor(primary->actor);
    auto wrote = qdoc::history_source::runs::record_run_with_details(
        doc, run->instruction, to_hex(primary->actor), run->requester, run->instruction,
        run->decision, run->steps);
    if (!wrote) return std::unexpected(std::move(wrote.error()));
    // A false value means nothing was recorded, so nothing is committed or sent.
    if (*wrote) {
      qdoc::history::commit_stamped(doc);
      auto bytes = doc.save_incremental();
      // An empty save has nothing new to publish, so no message goes out.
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
