#include "quen/collab/permission_context.h"

#include <algorithm>

namespace quen::collab {

PermissionContext PermissionContext::from_capabilities(std::vector<Capability> capabilities,
                                                       std::vector<Grant> grants) {
  PermissionContext context;
  // Only grants that name a participant this context holds a capability for count.
  for (const auto& grant : grants) {
    bool held = std::any_of(capabilities.begin(), capabilities.end(), [&](const Capability& c) {
      return c.participant == grant.participant;
    });
    if (held && grant.relation == "invited") context.max_level_ = kInvitedMaxLevel;
  }
  context.capabilities_ = std::move(capabilities);
  context.grants_ = std::move(grants);
  return context;
}

bool PermissionContext::check(const PermissionRequest& request) const {
  if (!max_level_) return false;
  if (std::holds_alternative<PermissionRequest::OpenApplication>(request.target)) return true;
  const auto& action = std::get<PermissionRequest::PerformAction>(request.target);
  return action.level <= *max_level_;
}

}  // namespace quen::collab
