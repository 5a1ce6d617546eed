#include "quen/agent/replicas/state_sorting.h"

#include "apply_logger.h"
#include "quen/agent/document/instruction.h"
#include "quen/base/log.h"
#include "quen/qdoc/incoming_merge.h"
#include "quen/qdoc/model.h"

namespace quen::agent::replicas {
namespace {

Error error_of(const automerge::Error& e) { return Error(e.message); }

bool opens_as_word_processor(const automerge::Document& doc) {
  return qdoc::model::open(doc).has_value();
}

// Whether a document holds a paragraph a person addressed to the agent (the watch loop's rule).
// The agent's own replies begin with its name too; they ask nothing and do not count.
bool addressed_to(const automerge::Document& doc, std::string_view agent_name) {
  auto handle = qdoc::model::open(doc);
  if (!handle) return false;
  auto body = qdoc::model::materialize_region(doc, *handle, qdoc::Region::Body);
  return !find_people_instructions(doc, body, agent_name).empty();
}

Result<automerge::Document> load_as(std::span<const std::uint8_t> bytes,
                                    const automerge::ActorId& actor) {
  auto doc = automerge::Document::load(bytes, actor);
  if (!doc) return std::unexpected(error_of(doc.error()).context("load the document snapshot"));
  return std::move(*doc);
}

// Step 3: a snapshot for an application other than the primary document.
Result<bool> sort_other(ReplicaSet& set, const ApplicationTable& apps, const AgentIdentity& agent,
                        std::span<const std::uint8_t> bytes) {
  auto probe = automerge::Document::load(bytes);
  const AppEntry* app = probe ? apps.claimant(*probe) : nullptr;
  if (app == nullptr) {
    logger().debug("ignored a peer's state: no app here claims it", {{"bytes", bytes.size()}});
    return false;
  }
  if (auto existing = set.others.find(app->short_name); existing != set.others.end()) {
    Replica& replica = existing->second;
    if (!replica.app || !replica.app->claims || !replica.app->claims(*probe)) return false;
    if (auto merged = qdoc::merge_incoming(replica.doc, bytes); !merged) {
      logger().warn(fmt::format("this app's own state would not merge into the replica held for "
                                "it, so the agent cannot see what the room is doing there: {}",
                                merged.error().detailed()),
                    {{"app", app->short_name}, {"bytes", bytes.size()}});
      return false;
    }
    mark_saved(replica.doc);
    return true;
  }
  auto actor = replica_actor(agent.name, app->short_name);
  auto doc = load_as(bytes, actor);
  if (!doc) return std::unexpected(doc.error());
  Replica replica{std::move(*doc), agent.name, std::nullopt, actor, app};
  mark_saved(replica.doc);
  set.others.emplace(app->short_name, std::move(replica));
  logger().info("a second application's document joined the room",
                {{"app", app->short_name}, {"bytes", bytes.size()}});
  return true;
}

}  // namespace

void mark_saved(automerge::Document& doc) { (void)doc.save_incremental(); }

Result<bool> apply_snapshot(ReplicaSet& set, const ApplicationTable& apps,
                            const AgentIdentity& agent, std::span<const std::uint8_t> bytes) {
  auto probe = automerge::Document::load(bytes);
  bool word_processor = probe && opens_as_word_processor(*probe);

  if (!set.primary) {
    if (!word_processor) return sort_other(set, apps, agent, bytes);
    const AppEntry* app = apps.claimant(*probe);
    if (app == nullptr) return fail("no app the agent speaks to claims this document");
    auto actor = primary_actor(agent.name);
    auto doc = load_as(bytes, actor);
    if (!doc) return std::unexpected(doc.error());
    set.primary = Replica{std::move(*doc), agent.name, std::nullopt, actor, app};
    mark_saved(set.primary->doc);
    logger().info("received the document", {{"bytes", bytes.size()}});
    return true;
  }

  Replica& primary = *set.primary;
  if (word_processor && qdoc::merge_incoming(primary.doc, bytes)) {
    mark_saved(primary.doc);
    return true;
  }
  // The snapshot is another document. The agent moves to it only when its current document has
  // nothing addressed to it and the new one does.
  if (addressed_to(primary.doc, agent.name)) return sort_other(set, apps, agent, bytes);
  if (word_processor && addressed_to(*probe, agent.name)) {
    auto doc = load_as(bytes, primary.actor);
    if (!doc) return std::unexpected(doc.error());
    primary.doc = std::move(*doc);
    mark_saved(primary.doc);
    logger().info(
        fmt::format("took a different document: this is the one addressed to {}", agent.name),
        {{"bytes", bytes.size()}});
    return true;
  }
  return sort_other(set, apps, agent, bytes);
}

Result<bool> apply_changes(ReplicaSet& set, std::span<const std::uint8_t> bytes) {
  auto offer = [&](Replica& replica) -> std::optional<bool> {
    auto taken = qdoc::take_incoming_changes(replica.doc, bytes);
    if (!taken) return std::nullopt;
    mark_saved(replica.doc);
    return *taken;
  };
  if (set.primary) {
    if (auto taken = offer(*set.primary)) return *taken;
  }
  for (auto& [name, replica] : set.others) {
    if (auto taken = offer(replica)) return *taken;
  }
  return false;
}

}  // namespace quen::agent::replicas
