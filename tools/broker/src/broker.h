#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "action_host.h"
#include "participants.h"
#include "quen/base/error.h"
#include "quen/base/log.h"
#include "quen/collab/frame_connection.h"
#include "quen/collab/wire.h"
#include "task_center.h"

namespace quen::broker {

struct BrokerOptions {
  std::string socket_path;
  size_t page_size = 50;
  std::optional<std::string> catalogue_refusal;
  std::vector<std::string> launch;  // a command to start with an inherited connection
  // A connection that has not introduced itself within this time is closed.
  std::chrono::milliseconds hello_deadline{10000};
  // While this many connections wait to introduce themselves, the oldest is closed for a new one.
  size_t awaiting_hello_limit = 64;
  // What all participants together may leave unread, and may have sent of unfinished frames:
  // beyond it the connection holding most is closed, so that many slow or half-sending peers
  // cannot exhaust the broker's memory either.
  size_t unread_limit_overall = size_t{384} * 1024 * 1024;
  size_t unfinished_limit_overall = size_t{256} * 1024 * 1024;
  // An agent that introduces itself with this token counts as the room's own agent, like one
  // the broker launched; empty when agents cannot prove themselves so. Never logged.
  std::string agent_token;
};

// Where the broker takes its agent token from; it is removed from the environment at once so
// that nothing the broker starts inherits it.
inline constexpr const char* kBrokerAgentTokenVariable = "QUEN_BROKER_AGENT_TOKEN";

// Parses `--socket PATH [--page-size N] [--refuse-catalogue TEXT] [--hello-deadline-ms N]
// [--awaiting-hello-limit N] [--unread-limit-mib N] [--unfinished-limit-mib N]
// [--launch -- CMD...]`.
Result<BrokerOptions> parse_options(const std::vector<std::string>& args);
inline constexpr const char* kUsage =
    "usage: quen-broker --socket PATH [--page-size N] [--refuse-catalogue TEXT] "
    "[--hello-deadline-ms N] [--awaiting-hello-limit N] [--unread-limit-mib N] "
    "[--unfinished-limit-mib N] [--launch -- CMD...]";

// The local broker: one thread, one poll loop over the listening socket and every participant.
// A participant that misbehaves is disconnected alone; everyone else keeps being served.
class Broker {
 public:
  explicit Broker(BrokerOptions options);
  ~Broker();

  // Binds the listening socket (replacing a stale socket file nobody listens on).
  Status listen();
  // Starts the launch command with one end of a socketpair as QUEN_SVC_COLLAB_FD.
  Status launch();
  // Serves until `stop` becomes true.
  Status run(const std::atomic<bool>& stop);

 private:
  struct Connection {
    std::unique_ptr<collab::FrameConnection> socket;
    std::optional<Participant> participant;  // set by the hello
    std::string origin;
    std::chrono::steady_clock::time_point accepted{std::chrono::steady_clock::now()};
  };

  ParticipantId adopt(int fd, std::string origin);
  void accept_all();
  void make_room_for_a_newcomer();
  void read_from(ParticipantId id);
  void handle(ParticipantId id, collab::ClientFrame frame);
  void handle_introduced(Participant& from, collab::ClientFrame& frame);
  void deliver(const Outbox& outbox);
  void deliver(ParticipantId to, const collab::CollabEvent& event);
  void disconnect(ParticipantId id, const std::string& why, bool misbehaved);
  void reap_children();
  // Closes connections past their hello deadline, and the worst offenders while unread output
  // or unfinished frames of all connections together exceed the broker's limits.
  void enforce_limits();
  std::optional<std::string> refuse_hello(const collab::Hello& hello) const;
  bool proves_agent_token(const collab::Hello& hello) const;
  ParticipantTable introduced() const;

  BrokerOptions options_;
  log::Logger log_{"quen_broker"};
  int listener_ = -1;
  std::chrono::steady_clock::time_point listener_paused_until_{};
  bool owns_socket_file_ = false;
  std::map<ParticipantId, Connection> connections_;
  std::vector<ParticipantId> closing_;
  ParticipantId next_id_ = 1;
  ActionHost actions_;
  TaskCenter tasks_;
  std::optional<pid_t> launched_;
};

}  // namespace quen::broker
