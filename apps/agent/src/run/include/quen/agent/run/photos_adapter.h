#pragma once

#include <vector>

#include <automerge/automerge.h>

#include "quen/actions/encoded_action.h"
#include "quen/actions/registry.h"
#include "quen/agent/planning/build_catalogue.h"
#include "quen/agent/planning/kept_catalogue.h"
#include "quen/agent/replicas/apply_locally.h"
#include "quen/agent/replicas/replica.h"

// The photo library's adapter as the agent plugs it in: its registry for a replica and the way
// an encoded photos action reaches the replica, is committed and becomes changes to publish.
namespace quen::agent {

// The registry the photos adapter publishes for a photos replica: the library's resources and
// operations, and its action kinds, so that a "photos.action" record can be decoded and applied.
// With the replica's change reports the library is followed from them rather than read whole
// after a change; none for a document whose reports someone else takes.
actions::ActionRegistry photos_registry(automerge::Document& doc,
                                        replicas::ChangeReports* reports = nullptr);

// Adds the photo library to the open list when the room's photos document is held here. With
// a kept catalogue that surveyed the library's catalogue as it is now, its survey is handed on.
void add_open_photos(replicas::ReplicaSet& replicas, std::vector<OpenApplication>& open,
                     const KeptCatalogue* kept = nullptr);

// Decodes and applies one encoded photos action to the photos replica under the replica's
// actor ("{name}#photos"), commits it and returns the change to publish (or nothing changed).
// An undecodable body or a refused action leaves the replica as it was.
Result<replicas::LocalOutcome> apply_photos_action(replicas::Replica& replica,
                                                   const actions::EncodedAction& encoded);

}  // namespace quen::agent
