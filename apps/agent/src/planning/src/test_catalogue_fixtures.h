#pragma once

// What the catalogue tests build with: permission contexts (the agent invited to the word
// processor, and a room that allows nobody anything) and operations another participant offers.

#include <string>
#include <utility>

#include "quen/actions/door.h"
#include "quen/collab/permission_context.h"

namespace quen::agent::testing_catalogue {

inline const collab::PermissionContext kInvitedAgent = collab::PermissionContext::from_capabilities(
    {{"Claude"}}, {{"Claude", "so.quen.word-processor", "invited"}});
inline const collab::PermissionContext kNobodyAllowed =
    collab::PermissionContext::from_capabilities({}, {});

// An operation of another participant, as the broker surveys it.
inline actions::SurveyedOperation brokered_operation(std::string resource_id,
                                                     std::string action_name) {
  actions::SurveyedOperation op;
  op.resource_id = std::move(resource_id);
  op.resource_kind = "kind";
  op.resource_label = "Label";
  op.action_name = std::move(action_name);
  op.action_label = "Brokered " + op.action_name;
  return op;
}

}  // namespace quen::agent::testing_catalogue
