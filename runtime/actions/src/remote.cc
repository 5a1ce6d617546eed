#include "quen/actions/remote.h"

#include "quen/base/uuid.h"

namespace quen::actions::remote {

bool workspace_provider_room(std::string_view provider) {
  if (provider == kWorkspaceProviderRoom) return true;
  if (!provider.starts_with(kWorkspaceProviderRoom)) return false;
  std::string_view rest = provider.substr(kWorkspaceProviderRoom.size());
  if (rest.empty() || rest.front() != ':') return false;
  rest.remove_prefix(1);
  // Only the canonical hyphenated lower-case form names a room.
  auto room = Uuid::parse(rest);
  return room && room->hyphenated() == rest;
}

}  // namespace quen::actions::remote
