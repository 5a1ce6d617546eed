#pragma once

#include <memory>
#include <span>

#include "quen/agent/planning/catalogue.h"
#include "quen/agent/planning/kept_catalogue.h"
#include "quen/agent/run/instruction_run.h"
#include "quen/collab/messages.h"
#include "quen/collab/permission_context.h"

namespace quen::agent {

// The catalogue of the next decision in the room: the broker's live actions, the primary
// document's operations around `state.focus`, and the operations of the chat and the photo
// library when their replicas are held here. With `kept` (the document mode passes its own) an
// application whose replica did not change since the last decision is not surveyed again;
// without, everything is built anew. Both give the same catalogue.
std::shared_ptr<const ActionCatalogue> room_catalogue(std::span<const collab::ActionRecord> live,
                                                      const collab::PermissionContext& permissions,
                                                      DocumentModeState& state,
                                                      KeptCatalogue* kept);

}  // namespace quen::agent
