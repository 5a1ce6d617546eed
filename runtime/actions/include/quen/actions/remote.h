#pragma once

#include <string_view>

namespace quen::actions {

// The provider text under which the broker publishes operations that this workspace's own
// participants provide (rather than a numbered participant). A room-scoped form adds a colon
// and the room's UUID: "quen.workspace:67e55044-10b1-426f-9247-bb680e5fe0c8".
inline constexpr std::string_view kWorkspaceProviderRoom = "quen.workspace";

namespace remote {
// Whether a provider text of the broker catalogue names this workspace's provider room.
bool workspace_provider_room(std::string_view provider);
}  // namespace remote

}  // namespace quen::actions
