#include "quen/agent/run/photos_adapter.h"

#include <fmt/format.h>

#include "quen/photos/catalogue.h"
#include "quen/photos/catalogue_cache.h"
#include "quen/photos/encoding.h"

namespace quen::agent {
namespace {

constexpr std::string_view kPhotosNamespace = "photos";

// The photos catalogue's resources for `doc`: the same resources (the same pointer) for as
// long as the library and what the catalogue depends on besides stay the same.
photos::PhotosCatalogueCache::Resources photos_resources(automerge::Document& doc,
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
  return kept.resources(doc, photos::local_vision_ready_now(), reported ? &*reported : nullptr);
}

actions::ActionRegistry registry_over(photos::PhotosCatalogueCache::Resources resources) {
  actions::ActionRegistry registry;
  registry.share_resources(std::move(resources));
  photos::register_photos_kinds(registry);
  return registry;
}

}  // namespace

actions::ActionRegistry photos_registry(automerge::Document& doc,
                                        replicas::ChangeReports* reports) {
  return registry_over(photos_resources(doc, reports));
}

void add_open_photos(replicas::ReplicaSet& replicas, std::vector<OpenApplication>& open,
                     const KeptCatalogue* kept) {
  auto* replica = replicas.find(kPhotosNamespace);
  if (!replica || (replicas.primary && replica == &*replicas.primary)) return;
  auto resources = photos_resources(replica->doc, &replica->reports);
  OpenApplication photos{std::string(kPhotosNamespace), {}, std::nullopt};
  // The registry publishes these resources and nothing else: the same resources, the same
  // survey.
  photos.source = SourceKey{{}, resources};
  if (kept) photos.offer = kept->kept_offer(kPhotosNamespace, *photos.source);
  if (!photos.offer) photos.registry = registry_over(std::move(resources));
  open.push_back(std::move(photos));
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
