#pragma once

#include <optional>
#include <vector>

#include "quen/base/clock.h"
#include "quen/base/error.h"
#include "quen/collab/messages.h"

namespace quen::agent {

class AgentSession;

// The action host's permission-filtered list of actions, as last fetched.
struct LiveCatalogue {
  std::vector<collab::ActionRecord> actions;
  std::optional<Instant> last_fetch;  // none until the first complete fetch
};

// The catalogue is fetched at most this often by the document loop.
inline constexpr Duration kCatalogueRefreshInterval = std::chrono::seconds(1);

// Whether the loop should refresh now: never fetched, or a second since the last success.
bool live_catalogue_due(const AgentSession& session);

// Pages through the action host's catalogue (continuations, start-over) and replaces the
// session's live catalogue on a complete answer. A refusal or silence is only a warning and
// keeps the previous catalogue; errors are those of applying document changes met while
// waiting, or of the connection.
Status refresh_live_catalogue(AgentSession& session);

}  // namespace quen::agent
