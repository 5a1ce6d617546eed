#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quen/base/error.h"
#include "quen/base/uuid.h"
#include "quen/collab/collaboration_manager.h"
#include "quen/e2e/process.h"

namespace quen::e2e {

struct BrokerOptions {
  std::optional<size_t> page_size;
  std::optional<std::string> refuse_catalogue;
  // Started by the broker with an inherited connection (QUEN_SVC_COLLAB_FD).
  std::vector<std::string> launch;
  // The broker's log filter (SPDLOG_LEVEL); debug shows every routed message.
  std::string log_level = "debug";
  std::map<std::string, std::string> env;
  // Further options, placed before --launch.
  std::vector<std::string> extra_args;
};

// A quen-broker process listening on a socket in its own temporary directory. Starting waits
// until the socket accepts connections.
class Broker {
 public:
  static std::unique_ptr<Broker> start(BrokerOptions options = {});

  const std::filesystem::path& socket_path() const { return socket_; }
  const TempDir& dir() const { return dir_; }
  Process& process() { return *process_; }
  std::string log() const { return process_->stderr_text(); }

 private:
  Broker() = default;
  TempDir dir_;
  std::filesystem::path socket_;
  std::unique_ptr<Process> process_;
};

// A participant played by the test, connected to a broker through its socket; `token` is what
// it proves itself with in its hello.
class Peer {
 public:
  static std::unique_ptr<Peer> connect(const Broker& broker, const collab::Route& route,
                                       std::string name, std::string kind = "room",
                                       std::optional<std::string> token = std::nullopt);

  collab::CollaborationManager& client() { return *client_; }
  const collab::Route& route() const { return client_->route(); }

  // Sends or fails the test's expectation loudly through the returned status.
  Status send(const collab::Message& message) { return client_->send(message); }

  // The first event of type T that `match` accepts, within `timeout`; other events stay queued.
  template <typename T, typename Match>
  std::optional<T> wait_for(Match match, std::chrono::milliseconds timeout = 5000ms) {
    auto found = client_->wait_for(timeout, [&](const collab::CollabEvent& event) {
      const T* body = event.get<T>();
      return body != nullptr && match(*body);
    });
    if (!found || !*found) return std::nullopt;
    return *(*found)->template get<T>();
  }
  template <typename T>
  std::optional<T> wait_for(std::chrono::milliseconds timeout = 5000ms) {
    return wait_for<T>([](const T&) { return true; }, timeout);
  }

  // Every event that arrives within `window` (nothing is left queued).
  std::vector<collab::CollabEvent> drain(std::chrono::milliseconds window);

  // Makes sure the broker has handled everything this peer sent so far.
  bool sync(std::chrono::milliseconds timeout = 5000ms);

 private:
  explicit Peer(std::unique_ptr<collab::CollaborationManager> client)
      : client_(std::move(client)) {}
  std::unique_ptr<collab::CollaborationManager> client_;
};

// Starts quen-agent on the broker's socket (--endpoint) with the room and extra arguments.
std::unique_ptr<Process> start_agent(const Broker& broker, const Uuid& room,
                                     std::vector<std::string> args,
                                     std::map<std::string, std::string> env = {});

}  // namespace quen::e2e
