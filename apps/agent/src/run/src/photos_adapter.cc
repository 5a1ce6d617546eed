#include "quen/agent/run/photos_adapter.h"

#include <fmt/format.h>

#include "quen/photos/catalogue.h"
#include "quen/photos/catalogue_cache.h"
#include "quen/photos/encoding.h"

namespace quen::agent {
namespace {
constexpr std::string_view kPhotosNamespace = "photos";
}  // namespace

actions::ActionRegistry photos_registry(automerge::Document& doc,
                                        replicas::ChangeReports* reports) {
  // The agent asks for the catalogue at every instruction and plan; the photos document changes
  // far less often, and reading a large library is what a build costs: a change is followed
  // from the document's change reports. The program is single-threaded, so one kept catalogue
  // serves every caller.
  static photos::PhotosCatalogueCache kept;
  std::optional<replicas::ChangesSince> changes;
  if (reports && doc.pending_ops() == 0) changes = reports->take(doc, "photos catalogue");
  std::optional<photos::ReportedChanges> reported;
  if (changes && changes->since) reported.emplace(*changes->since, changes->report);
  actions::ActionRegistry registry;
  registry.share_resources(
      kept.resources(doc, photos::local_vision_ready_now(), reported ? &*reported : nullptr));
  photos::register_photos_kinds(registry);
  return registry;
}

void add_open_photos(replicas::ReplicaSet& replicas, std::vector<OpenApplication>& open) {
  auto* replica = replicas.find(kPhotosNamespace);
  if (!replica || (replicas.primary && replica == &*replicas.primary)) return;
  open.push_back({std::string(kPhotosNamespace), photos_registry(replica->doc, &replica->reports),
                  std::nullopt});
}

Result<replicas::LocalOutcome> apply_photos_action(replicas::Replica& replica,
                                                   const actions::EncodedAction& encoded) {
  // Decoding needs the action kinds only, not the catalogue.
  actions::ActionRegistry registry;
  photos::register_photos_kinds(registry);
  auto decoded = registry.decode(encoded);
  if (!decoded) {
    return fail("the {} record did not decode: {}", decoded.error().kind, decoded.error().message);
  }
  auto applied = replicas::apply_locally(replica, encoded.kind, replicas::ApplyPath::Registry,
                                         [&](automerge::Document& doc) -> Status {
                                           auto effect =
                                               (*decoded)->apply(actions::DocumentRef(doc));
                                           if (!effect)
                                             return std::unexpected(std::move(effect.error()));
                                           return {};
                                         });
  if (!applied) replica.doc.rollback();
  return applied;
}

}  // namespace quen::agent
