#include "quen/agent/agent_session.h"

#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdlib>

#include "quen/model/gateway.h"
#include "quen/model/provider_config.h"

namespace quen::agent {
namespace {

constexpr char kInheritedLabel[] = "QUEN_SVC_COLLAB_FD";
constexpr char kTypedLabel[] = "typed-endpoint";

// An agent started by hand proves to the broker that it is the room's own agent with the token
// the broker was given; an agent the broker starts needs none (its socket is the proof).
std::optional<collab::SigningIdentity> agent_token() {
  const char* token = std::getenv(collab::kAgentTokenVariable);
  if (token == nullptr || *token == '\0') return std::nullopt;
  return collab::SigningIdentity{token};
}

// Step 1 of connecting: the collaboration client over the chosen transport.
Result<std::unique_ptr<collab::CollaborationManager>> open_client(const SessionConfig& config) {
  const auto open = [&](collab::Transport transport) {
    return collab::CollaborationManager::for_route_from(
        transport, config.app, config.room, config.record, config.name, agent_token(), "agent");
  };
  if (!config.endpoint) {
    return with_context(open(collab::InheritedDescriptor{}), "connect through QUEN_SVC_COLLAB_FD");
  }
  const std::string path = config.endpoint->string();
  auto fd = collab::connect_unix_socket(path);
  if (!fd) {
    return std::unexpected(std::move(fd.error()).context("connect to typed endpoint at " + path));
  }
  return with_context(open(collab::ConnectedSocket{*fd}), "start typed collaboration client");
}

ModelSettings load_model_settings(const SessionConfig& config) {
  ModelSettings settings;
  settings.timeout = config.model_timeout;
  settings.use_model = config.use_model;
  if (auto provider = model::ProviderConfig::load()) {
    if (const auto* profile = provider->active_profile()) settings.profile = *profile;
  }
  settings.live = settings.use_model && settings.profile && settings.profile->selected_model &&
                  model::gateway::available(*settings.profile);
  return settings;
}

}  // namespace

AgentSession::AgentSession(const SessionConfig& config,
                           std::unique_ptr<collab::CollaborationManager> manager, Clock& clock)
    : config_(config),
      manager_(std::move(manager)),
      clock_(clock),
      documents_(std::make_unique<ArrivalOnlyDocumentHandler>()),
      last_document_request_(clock.now()) {}

std::unique_ptr<AgentSession> AgentSession::over(
    const SessionConfig& config, std::unique_ptr<collab::CollaborationManager> manager,
    Clock& clock) {
  return std::unique_ptr<AgentSession>(new AgentSession(config, std::move(manager), clock));
}

Result<std::unique_ptr<AgentSession>> AgentSession::connect(const SessionConfig& config) {
  auto manager = open_client(config);
  if (!manager) return std::unexpected(std::move(manager.error()));
  collab::CollaborationManager& client = **manager;

  // These sends are not reported: a broken connection shows up as an error event of the pump.
  (void)client.join_route(collab::Route::room_wide(config.room));
  (void)client.send(collab::DocumentRequest{});
  (void)client.send(collab::Presence{collab::Presence::Announcement{config.room}});

  const log::Logger log("quen_agent::session");
  log.info("joined the room; waiting for the document",
           {{"transport", config.endpoint ? kTypedLabel : kInheritedLabel},
            {"app", config.app},
            {"room", config.room.hyphenated()},
            {"record", config.record.value_or("")},
            {"name", config.name}});

  ModelSettings model = load_model_settings(config);
  const auto timeout_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(config.model_timeout).count();
  const std::string_view decider = model.live
                                       ? "a model chooses from the app's exported actions"
                                       : "no model available; the keyword vocabulary chooses";
  if (model.profile && model.profile->selected_model) {
    log.info(decider, {{"live", model.live},
                       {"model", *model.profile->selected_model},
                       {"timeout_ms", timeout_ms}});
  } else {
    log.info(decider, {{"live", model.live}, {"timeout_ms", timeout_ms}});
  }

  auto session = over(config, std::move(*manager));
  session->model_ = std::move(model);
  return session;
}

void AgentSession::release() {
  if (manager_) manager_->leave();
}

uint64_t AgentSession::next_request_number() {
  const uint64_t number = request_counter_;
  if (request_counter_ != std::numeric_limits<uint64_t>::max()) ++request_counter_;
  return number;
}

}  // namespace quen::agent
