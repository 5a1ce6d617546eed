#include "quen/agent/run/photos_adapter.h"

#include <fmt/format.h>

#include "quen/photos/encoding.h"

namespace quen::agent {

actions::ActionRegistry photos_registry(const automerge::Document&) {
  actions::ActionRegistry registry;
  photos::register_photos_kinds(registry);
  return registry;
}

Result<replicas::LocalOutcome> apply_photos_action(replicas::Replica& replica,
                                                   const actions::EncodedAction& encoded) {
  auto registry = photos_registry(replica.doc);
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
