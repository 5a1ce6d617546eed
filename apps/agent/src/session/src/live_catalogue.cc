#include "quen/agent/live_catalogue.h"

#include "quen/agent/agent_session.h"

namespace quen::agent {
namespace {

// A catalogue that changes under every read would otherwise keep the agent paging forever.
constexpr int kMaxStartOvers = 100;

}  // namespace

bool live_catalogue_due(const AgentSession& session) {
  const auto& last = session.live_catalogue().last_fetch;
  return !last || session.clock().now() - *last >= kCatalogueRefreshInterval;
}

Status refresh_live_catalogue(AgentSession& session) {
  std::vector<collab::ActionRecord> accumulated;
  std::optional<std::string> continuation;
  int start_overs = 0;
  while (true) {
    const uint64_t number = session.next_request_number();
    if (auto sent = session.collab().send(collab::CatalogueRequest{number, continuation}); !sent) {
      return sent;
    }
    const Instant deadline = session.clock().now() + kBrokerAnswerTimeout;
    auto found = session.wait_for_answer(deadline, [number](const collab::CollabEvent& event) {
      if (const auto* page = event.get<collab::CatalogueAnswer>()) {
        return page->request_number == number;
      }
      const auto* refusal = event.get<collab::CatalogueRefusal>();
      return refusal != nullptr && refusal->request_number == number;
    });
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) {
      session.log().warn("the action host did not answer the catalogue request");
      return {};
    }
    if (const auto* refusal = (*found)->get<collab::CatalogueRefusal>()) {
      session.log().warn("the action host refused the catalogue", {{"error", refusal->error}});
      return {};
    }
    const auto& page = *(*found)->get<collab::CatalogueAnswer>();
    accumulated.insert(accumulated.end(), page.page.begin(), page.page.end());
    if (page.start_over) {
      if (++start_overs > kMaxStartOvers) {
        session.log().warn("the action host refused the catalogue",
                           {{"error", "the catalogue kept changing while it was read"}});
        return {};
      }
      accumulated.clear();
      continuation.reset();
      continue;
    }
    if (!page.complete && page.continuation) {
      continuation = page.continuation;
      continue;
    }
    // A page that is neither complete nor continued ends the listing as it stands.
    const size_t count = accumulated.size();
    session.set_live_catalogue(std::move(accumulated), session.clock().now());
    session.log().debug("fetched the action catalogue", {{"actions", count}});
    return {};
  }
}

}  // namespace quen::agent
