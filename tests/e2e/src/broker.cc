#include "quen/e2e/broker.h"

#include <unistd.h>

#include <thread>

namespace quen::e2e {

std::unique_ptr<Broker> Broker::start(BrokerOptions options) {
  std::unique_ptr<Broker> broker(new Broker());
  broker->socket_ = broker->dir_ / "broker.sock";
  ProcessOptions process;
  process.args = {"--socket", broker->socket_.string()};
  if (options.page_size) {
    process.args.insert(process.args.end(), {"--page-size", std::to_string(*options.page_size)});
  }
  if (options.refuse_catalogue) {
    process.args.insert(process.args.end(), {"--refuse-catalogue", *options.refuse_catalogue});
  }
  process.args.insert(process.args.end(), options.extra_args.begin(), options.extra_args.end());
  if (!options.launch.empty()) {
    process.args.insert(process.args.end(), {"--launch", "--"});
    process.args.insert(process.args.end(), options.launch.begin(), options.launch.end());
  }
  process.env = std::move(options.env);
  process.env["SPDLOG_LEVEL"] = options.log_level;
  // A launched agent must not find a model configuration of the machine it runs on.
  process.env["XDG_CONFIG_HOME"] = broker->dir_.path().string();
  process.unset_env = {collab::kCollabFdVariable, "QUEN_PROVIDER_CONFIG"};
  broker->process_ = std::make_unique<Process>(binary_path("quen-broker"), std::move(process),
                                               broker->dir_.path());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto fd = collab::connect_unix_socket(broker->socket_.string())) {
      ::close(*fd);
      return broker;
    }
    if (!broker->process_->running()) break;
    std::this_thread::sleep_for(5ms);
  }
  return nullptr;
}

std::unique_ptr<Peer> Peer::connect(const Broker& broker, const collab::Route& route,
                                    std::string name, std::string kind,
                                    std::optional<std::string> token) {
  auto fd = collab::connect_unix_socket(broker.socket_path().string());
  if (!fd) return nullptr;
  auto client = collab::CollaborationManager::for_route_from(
      collab::ConnectedSocket{*fd}, route.app, route.room, route.record, std::move(name),
      token ? std::optional(collab::SigningIdentity{*token}) : std::nullopt, std::move(kind));
  if (!client) return nullptr;
  std::unique_ptr<Peer> peer(new Peer(std::move(*client)));
  // Routing only knows a participant once its hello is handled.
  if (!peer->sync()) return nullptr;
  return peer;
}

std::vector<collab::CollabEvent> Peer::drain(std::chrono::milliseconds window) {
  std::vector<collab::CollabEvent> events;
  const auto deadline = std::chrono::steady_clock::now() + window;
  while (std::chrono::steady_clock::now() < deadline) {
    auto more = client_->poll();
    events.insert(events.end(), more.begin(), more.end());
    std::this_thread::sleep_for(5ms);
  }
  auto more = client_->poll();
  events.insert(events.end(), more.begin(), more.end());
  return events;
}

bool Peer::sync(std::chrono::milliseconds timeout) {
  auto receipt = client_->begin_document_publication_barrier();
  return receipt && receipt->wait(timeout).has_value();
}

std::unique_ptr<Process> start_agent(const Broker& broker, const Uuid& room,
                                     std::vector<std::string> args,
                                     std::map<std::string, std::string> env) {
  ProcessOptions process;
  process.args = {"--workspace", room.hyphenated(), "--endpoint", broker.socket_path().string()};
  process.args.insert(process.args.end(), args.begin(), args.end());
  process.env = std::move(env);
  if (!process.env.contains("SPDLOG_LEVEL")) process.env["SPDLOG_LEVEL"] = "debug";
  process.env["XDG_CONFIG_HOME"] = broker.dir().path().string();
  process.unset_env = {collab::kCollabFdVariable, "QUEN_PROVIDER_CONFIG"};
  return std::make_unique<Process>(binary_path("quen-agent"), std::move(process),
                                   broker.dir().path());
}

}  // namespace quen::e2e
