#include "quen/agent/run/photos_adapter.h"

#include <fmt/format.h>

#include "quen/photos/catalogue.h"
#include "quen/photos/encoding.h"

namespace quen::agent {
namespace {
constexpr std::string_view kPhotosNamespace = "photos";
}  // namespace

actions::ActionRegistry photos_registry(const automerge::Document& doc) {
  return photos::photos_catalogue_registry(doc);
}

void add_open_photos(replicas::ReplicaSet& replicas, std::vector<OpenApplication>& open) {
  auto* replica = replicas.find(kPhotosNamespace);
  if (!replica || (replicas.primary && replica == &*replicas.primary)) return;
  open.push_back({std::string(kPhotosNamespace), photos_registry(replica->doc), std::nullopt});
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
