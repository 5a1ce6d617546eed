#pragma once

// Permission contexts the catalogue tests build with: the agent invited to the word processor,
// and a room that allows nobody anything.

#include "quen/collab/permission_context.h"

namespace quen::agent::testing_permissions {

inline const collab::PermissionContext kInvitedAgent = collab::PermissionContext::from_capabilities(
    {{"Claude"}}, {{"Claude", "so.quen.word-processor", "invited"}});
inline const collab::PermissionContext kNobodyAllowed =
    collab::PermissionContext::from_capabilities({}, {});

}  // namespace quen::agent::testing_permissions
