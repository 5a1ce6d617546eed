/*
 * Runs the broker's single-threaded service. A poll loop accepts Unix-socket connections, adopts
 * the launched child's socketpair end, reads frames from each connection, and routes them to other
 * participants, the action host or the task center. Each connection lives in connections_ under an
 * increasing id. Its first frame must be a hello, which turns it into a Participant; later frames
 * go through handle_introduced. Failures and overuse end in disconnect, which closes the socket at
 * once but only records the id in closing_, and run erases those entries only at set points in
 * each turn, so references held during handling stay valid.
 */
#include "broker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "quen/collab/collaboration_manager.h"

namespace quen::broker {
namespace {

// A participant whose unread events pile up beyond this has stopped reading; it is cut off
// rather than allowed to grow the broker without bound. Room for one largest frame and more.
constexpr size_t kMaxPendingOutput = collab::kMaxFrameBytes + size_t{32} * 1024 * 1024;
// A participant needs few routes besides its own; joining endless ones only costs the others.
constexpr size_t kMaxJoinedRoutes = 1024;
// How much one participant may have read per turn of the loop before the others get theirs.
constexpr size_t kReadPerTurn = size_t{4} * 1024 * 1024;

std::string route_text(const collab::Route& route) { return collab::describe(route); }

// Compares every byte whatever the first difference, so that the time taken tells nothing of
// how much of a guess was right.
bool same_secret(std::string_view given, std::string_view expected) {
  // A length mismatch alone makes the result false, but the loop still runs over every byte of
  // given. Example: "abc" against "abd" starts at 0, and the last step ORs in 'c' ^ 'd', which is
  // nonzero, so the result is false.
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < given.size(); ++i) {
    // Reading expected modulo its size keeps the index in range when given is longer. An empty
    // expected is compared against zero bytes instead of dividing by zero.
    const char wanted = expected.empty() ? '\0' : expected[i % expected.size()];
    difference |= static_cast<unsigned char>(given[i] ^ wanted);
  }
  return difference == 0;
}

}  // namespace

// actions_ reads options_, and tasks_ is given actions_. This works because the class declares
// options_, then actions_, then tasks_, and members are built in declaration order.
Broker::Broker(BrokerOptions options)
    : options_(std::move(options)),
      actions_(ActionHost::Options{options_.page_size, options_.catalogue_refusal}),
      tasks_(actions_) {
  // With an agent of its own to start or to expect, the broker leases tasks to that one only:
  // any other participant can call itself an agent of that name.
  tasks_.lease_only_to_launched(!options_.launch.empty() || !options_.agent_token.empty());
}

// Connections are destroyed before the listener is closed. The socket file is unlinked only when
// this broker bound it, so a listen that stopped early leaves another broker's file alone.
Broker::~Broker() {
  connections_.clear();
  if (listener_ >= 0) ::close(listener_);
  if (owns_socket_file_) ::unlink(options_.socket_path.c_str());
}

Status Broker::listen() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& path = options_.socket_path;
  // sun_path must keep a terminating zero, so the path may be at most its size minus one. The
  // zero-initialised address keeps that zero after the memcpy.
  if (path.size() >= sizeof(address.sun_path)) {
    return fail("the socket path {} is longer than {} bytes", path, sizeof(address.sun_path) - 1);
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  // A socket file left by a broker that died is replaced; a live one, or any other file, is not.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) return fail("{} exists and is not a socket", path);
    // A successful connect means something answers on the file, so a live broker owns it. A failed
    // connect marks the file stale, and it is unlinked so that bind can reuse the name.
    if (auto probe = collab::connect_unix_socket(path); probe) {
      ::close(*probe);
      return fail("another broker already listens on {}", path);
    }
    ::unlink(path.c_str());
  }
  // Nonblocking, so that accept_all can drain every pending connection until EAGAIN.
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0) return fail("socket: {}", std::strerror(errno));
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) < 0) {
    return fail("bind {}: {}", path, std::strerror(errno));
  }
  // Set right after bind succeeds, before listen can fail, so the destructor still removes the
  // file this broker created.
  owns_socket_file_ = true;
  if (::listen(listener_, 64) < 0) return fail("listen on {}: {}", path, std::strerror(errno));
  log_.info("listening", {{"socket", path}, {"page_size", options_.page_size}});
  return {};
}

// Does nothing without a launch command. The parent keeps pair[0] as a connection of origin
// "launched". That origin exempts it from the hello deadline and the waiting-room limit, and marks
// its participant as the room's own agent.
Status Broker::launch() {
  if (options_.launch.empty()) return {};
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0) {
    return fail("socketpair: {}", std::strerror(errno));
  }
  std::vector<char*> argv;
  for (auto& arg : options_.launch) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The number of the child's end, passed to the child through the environment variable set after
  // the fork.
  const std::string fd_text = std::to_string(pair[1]);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pair[0]);
    ::close(pair[1]);
    return fail("fork: {}", std::strerror(errno));
  }
  // An ignored SIGPIPE would stay ignored across exec, so the child gets the default disposition
  // back.
  if (child == 0) {
    // Only the child's end survives the exec, and only it is named in the environment.
    const int flags = ::fcntl(pair[1], F_GETFD);
    ::fcntl(pair[1], F_SETFD, flags & ~FD_CLOEXEC);
    ::setenv(collab::kCollabFdVariable, fd_text.c_str(), 1);
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp(argv[0], argv.data());
    // Reaching here means exec failed. The child writes straight to descriptor 2 and leaves with
    // _exit, so it runs none of the parent's exit handlers. 127 is the usual status for a command
    // that could not be started.
    const std::string message =
        std::string("quen-broker: cannot start ") + argv[0] + ": " + std::strerror(errno) + "\n";
    (void)!::write(2, message.data(), message.size());
    ::_exit(127);
  }
  ::close(pair[1]);
  // The parent's copy of the child's end is closed, so the child's exit shows as end of stream on
  // pair[0].
  launched_ = child;
  const ParticipantId id = adopt(pair[0], "launched");
  log_.info("launched a participant",
            {{"pid", child}, {"command", options_.launch.front()}, {"connection", id}});
  return {};
}

std::optional<std::string> Broker::refuse_hello(const collab::Hello& hello) const {
  // Two agents of one name in one room would author changes as one actor and their copies of
  // the document would part silently; the second is refused instead.
  if (hello.kind != "agent") return std::nullopt;
  // Only open connections count, so an agent whose previous connection was just closed can be
  // replaced in the same turn. Hellos of other kinds are never refused here.
  for (const auto& [id, connection] : connections_) {
    const auto& p = connection.participant;
    if (p && connection.socket->is_open() && p->kind == "agent" && p->name == hello.name &&
        p->route.room == hello.route.room)
      return fmt::format("an agent named {} is already in this room", hello.name);
  }
  return std::nullopt;
}

bool Broker::proves_agent_token(const collab::Hello& hello) const {
  // Gives false when no token is configured, for non-agents and for an empty token, so same_secret
  // is never asked to match empty input.
  if (options_.agent_token.empty() || hello.kind != "agent" || hello.token.empty()) return false;
  return same_secret(hello.token, options_.agent_token);
}

void Broker::enforce_limits() {
  const auto now = std::chrono::steady_clock::now();
  size_t output = 0;
  size_t input = 0;
  // Connections past their hello deadline are closed before the totals are summed, and their
  // holdings are left out of those totals.
  for (auto& [id, connection] : connections_) {
    if (!connection.socket->is_open()) continue;
    // The connection of a participant the broker started itself is exempt: it is trusted, and
    // a loaded machine may take a while to start it.
    if (!connection.participant && connection.origin != "launched" &&
        now - connection.accepted > options_.hello_deadline) {
      disconnect(id, "it did not introduce itself in time", true);
      continue;
    }
    output += connection.socket->pending_output();
    input += connection.socket->pending_input();
  }
  // Finds the open connection holding most of one measure. Ties go to the lowest id, met first in
  // map order. Since most starts at 0, a connection holding nothing is never chosen.
  auto largest = [&](auto amount) {
    std::optional<ParticipantId> worst;
    size_t most = 0;
    for (auto& [id, connection] : connections_) {
      if (!connection.socket->is_open()) continue;
      if (size_t held = amount(*connection.socket); held > most) {
        most = held;
        worst = id;
      }
    }
    return std::pair{worst, most};
  };
  // Each pass closes the worst holder and subtracts its share until the total fits. Example: with
  // a 384 MiB limit and holders of 300 and 100 MiB, the total of 400 exceeds it. The 300 MiB one
  // is closed, 100 remains, and the loop stops. The closed socket is skipped by the next search.
  while (output > options_.unread_limit_overall) {
    auto [worst, most] = largest([](auto& socket) { return socket.pending_output(); });
    if (!worst) break;
    disconnect(*worst, "it stopped reading its events", true);
    output -= most;
  }
  // The same eviction for bytes of frames received only in part.
  while (input > options_.unfinished_limit_overall) {
    auto [worst, most] = largest([](auto& socket) { return socket.pending_input(); });
    if (!worst) break;
    disconnect(*worst, "too much of its frames is still unfinished", true);
    input -= most;
  }
}

// Ids only increase, so map order is arrival order; make_room_for_a_newcomer relies on this to
// find the oldest waiting connection. Connection's accepted field defaults to now, which starts
// the hello clock.
ParticipantId Broker::adopt(int fd, std::string origin) {
  const ParticipantId id = next_id_++;
  connections_[id] =
      Connection{std::make_unique<collab::FrameConnection>(fd), std::nullopt, std::move(origin)};
  return id;
}

void Broker::accept_all() {
  while (true) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // A signal interrupted accept4, so it is retried; EAGAIN means the queue is drained.
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        log_.warn("accepting a connection failed", {{"error", std::strerror(errno)}});
        // Out of descriptors, say: the pending connection stays readable, so stop listening for
        // a moment instead of spinning on it.
        listener_paused_until_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      }
      return;
    }
    // Room is made before adopting, so the newcomer is not counted among those waiting and can
    // never be the one evicted.
    make_room_for_a_newcomer();
    const ParticipantId id = adopt(fd, "socket");
    log_.debug("accepted a connection", {{"connection", id}});
  }
}

void Broker::make_room_for_a_newcomer() {
  // Connections waiting to introduce themselves are counted in the order they came; while too
  // many wait, the oldest goes, so that silent connections cannot use up the descriptors that
  // new participants need.
  std::optional<ParticipantId> oldest;
  size_t waiting = 0;
  for (const auto& [id, connection] : connections_) {
    if (connection.participant || connection.origin == "launched" || !connection.socket->is_open())
      continue;
    ++waiting;
    if (!oldest) oldest = id;
  }
  // Example: with a limit of 64 and 64 waiting, the oldest is closed, so the newcomer brings the
  // count back to 64. Launched and introduced connections are never counted.
  if (oldest && waiting >= options_.awaiting_hello_limit) {
    disconnect(*oldest, "too many connections are waiting to introduce themselves", true);
  }
}

// Builds a fresh table of every connection that currently has a participant, on each call, for the
// action host and task center calls that need all of them.
ParticipantTable Broker::introduced() const {
  ParticipantTable table;
  for (const auto& [id, connection] : connections_) {
    if (connection.participant) table.emplace(id, *connection.participant);
  }
  return table;
}

// Events for unknown or closed connections are dropped silently. An event too large for one frame
// is dropped with a warning, and the connection stays open. Flushing right after queuing sends
// what the socket takes now; run sends the rest on POLLOUT. A write error counts as the peer
// leaving, while a backlog above kMaxPendingOutput counts as misbehaviour.
void Broker::deliver(ParticipantId to, const collab::CollabEvent& event) {
  const auto found = connections_.find(to);
  if (found == connections_.end() || !found->second.socket->is_open()) return;
  auto& socket = *found->second.socket;
  auto bytes = collab::encode_event(event);
  if (bytes.size() > collab::kMaxFrameBytes) {
    log_.warn(
        "dropped an event larger than the frame limit",
        {{"connection", to}, {"bytes", bytes.size()}, {"kind", collab::event_kind_name(event)}});
    return;
  }
  socket.queue(bytes);
  if (auto flushed = socket.flush(); !flushed) {
    disconnect(to, flushed.error().message(), false);
  } else if (socket.pending_output() > kMaxPendingOutput) {
    disconnect(to, "it stopped reading its events", true);
  }
}

void Broker::deliver(const Outbox& outbox) {
  // Events go out in outbox order.
  for (const auto& outgoing : outbox) deliver(outgoing.to, outgoing.event);
}

// A second call for a closed or unknown connection returns at once. The map entry stays until run
// erases closing_. For an introduced participant, the action host and task center forget it, and
// the events the task center returns are delivered. Those deliveries may disconnect other
// connections in turn.
void Broker::disconnect(ParticipantId id, const std::string& why, bool misbehaved) {
  auto found = connections_.find(id);
  if (found == connections_.end() || !found->second.socket->is_open()) return;
  Connection& connection = found->second;
  // Empty for a connection that never introduced itself.
  const std::string name = connection.participant ? connection.participant->name : "";
  if (misbehaved) {
    log_.warn("disconnected a participant", {{"connection", id}, {"name", name}, {"reason", why}});
    // Best effort: tell it why, without waiting for it to read.
    connection.socket->queue(collab::encode_event(collab::ErrorEvent{why}));
    (void)connection.socket->flush();
  } else {
    log_.info("a participant left", {{"connection", id}, {"name", name}, {"reason", why}});
  }
  // Closed only after the error event has had its one flush attempt.
  connection.socket->close();
  closing_.push_back(id);
  if (connection.participant) {
    actions_.forget(id);
    auto owed = tasks_.forget(id);
    // Reset before the owed events go out, so introduced() and the routing loop no longer find
    // this participant while those events are delivered.
    connection.participant.reset();
    deliver(owed);
  }
}

void Broker::read_from(ParticipantId id) {
  // Takes at most kReadPerTurn bytes of complete frames in one turn, so one busy peer cannot hold
  // the loop long while others wait.
  auto received = connections_.at(id).socket->receive(kReadPerTurn);
  for (auto& bytes : received.frames) {
    auto frame = collab::decode_client_frame(bytes);
    if (!frame) {
      // A frame that fails to decode ends the connection, and the rest of this batch is dropped.
      disconnect(id, frame.error().message(), true);
      return;
    }
    handle(id, std::move(*frame));
    // handle may have disconnected this connection. Stop so that none of its remaining frames are
    // handled.
    const auto still = connections_.find(id);
    if (still == connections_.end() || !still->second.socket->is_open()) return;
  }
  if (received.ended) {
    // Closing between frames is leaving; anything else (a cut frame, a bad one) is a fault.
    const bool clean = *received.ended == "the peer closed the connection";
    disconnect(id, *received.ended, !clean);
  }
}

// Before a hello, only a hello is accepted, and its route, name and kind become the participant.
// launched is set for a connection that came from launch or for an agent that proved the token.
// When an agent arrives, whatever the task center returns is delivered.
void Broker::handle(ParticipantId id, collab::ClientFrame frame) {
  Connection& connection = connections_.at(id);
  if (!connection.participant) {
    auto* hello = std::get_if<collab::Hello>(&frame);
    if (hello == nullptr) {
      disconnect(id, "the first frame must introduce the participant", true);
      return;
    }
    if (auto refusal = refuse_hello(*hello)) {
      disconnect(id, *refusal, true);
      return;
    }
    connection.participant = Participant{id, hello->route, hello->name, hello->kind, {}};
    connection.participant->launched =
        connection.origin == "launched" || proves_agent_token(*hello);
    log_.info("a participant joined", {{"connection", id},
                                       {"name", hello->name},
                                       {"kind", hello->kind},
                                       {"route", route_text(hello->route)},
                                       {"own_agent", connection.participant->launched}});
    if (hello->kind == "agent") deliver(tasks_.agent_arrived(*connection.participant));
    return;
  }
  handle_introduced(*connection.participant, frame);
}

// The frame's alternative selects a branch at compile time. Each branch answers the sender, routes
// the frame to others, or hands it to the action host or task center and delivers the outbox they
// return. from refers to the participant inside connections_, which disconnect resets, so each
// disconnect here is the last step of its branch.
void Broker::handle_introduced(Participant& from, collab::ClientFrame& frame) {
  const ParticipantId id = from.id;
  std::visit(
      [&](auto& message) {
        using T = std::decay_t<decltype(message)>;
        if constexpr (std::is_same_v<T, collab::Hello>) {
          disconnect(id, "the participant introduced itself twice", true);
        } else if constexpr (std::is_same_v<T, collab::JoinRoute>) {
          // A joined route must be in the sender's room. A route already joined is ignored, and
          // joining past kMaxJoinedRoutes ends the connection.
          if (message.route.room != from.route.room) {
            log_.warn("refused to join a route in another room",
                      {{"connection", id}, {"route", route_text(message.route)}});
          } else if (std::ranges::find(from.joined, message.route) != from.joined.end()) {
            // Already joined.
          } else if (from.joined.size() >= kMaxJoinedRoutes) {
            disconnect(id, fmt::format("it joined more than {} routes", kMaxJoinedRoutes), true);
          } else {
            from.joined.push_back(message.route);
            log_.debug("joined a route",
                       {{"connection", id}, {"route", route_text(message.route)}});
          }
        } else if constexpr (std::is_same_v<T, collab::LeaveRoute>) {
          // Leaving a route that was never joined changes nothing.
          std::erase(from.joined, message.route);
        } else if constexpr (std::is_same_v<T, collab::SendRoomMessage>) {
          // Without a target, the message goes to the sender's own route, and a given target must
          // still be in the sender's room.
          const collab::Route target = message.target.value_or(from.route);
          if (target.room != from.route.room) {
            log_.warn("dropped a message for another room",
                      {{"connection", id}, {"route", route_text(target)}});
            return;
          }
          const bool is_request = std::holds_alternative<collab::DocumentRequest>(message.body);
          // Every message is routed, so the participants are not copied for it.
          std::vector<ParticipantId> to;
          // The sender never receives its own message. Recipients are the other open, introduced
          // participants for which hears accepts the target.
          for (const auto& [other, connection] : connections_) {
            if (other != id && connection.participant && connection.socket->is_open() &&
                hears(*connection.participant, target))
              to.push_back(other);
          }
          log_.debug(
              is_request ? "routed a document request" : "routed a room message",
              {{"from", from.name}, {"route", route_text(target)}, {"recipients", to.size()}});
          // Built once and delivered to every recipient.
          const collab::CollabEvent event =
              collab::RoomDelivery{from.route, from.name, message.body};
          for (ParticipantId recipient : to) deliver(recipient, event);
        } else if constexpr (std::is_same_v<T, collab::CatalogueRequest>) {
          deliver(id, actions_.answer_catalogue(from, message));
        } else if constexpr (std::is_same_v<T, collab::PublishActions>) {
          const size_t count = message.records.size();
          if (auto refusal = actions_.publish(from, std::move(message.records))) {
            log_.warn("refused a publication", {{"connection", id}, {"reason", *refusal}});
          } else {
            log_.info("published actions",
                      {{"provider", id}, {"name", from.name}, {"actions", count}});
          }
        } else if constexpr (std::is_same_v<T, collab::InvocationRequest>) {
          // The action host decides admission. A refused invocation is answered with its refusal
          // and status Unknown, an admitted one with Running. The host's outbox goes out before
          // the sender's answer.
          auto admission = actions_.invoke(from, introduced(), message);
          collab::ActionHostAnswer answer{
              message.invocation, admission.refusal, {collab::InvocationStatus::Running{}}};
          if (admission.refusal) answer.status = {collab::InvocationStatus::Unknown{}};
          deliver(admission.outbox);
          deliver(id, answer);
        } else if constexpr (std::is_same_v<T, collab::InvocationStatusRequest>) {
          deliver(id, collab::ActionHostAnswer{message.invocation, std::nullopt,
                                               actions_.status(id, message.invocation)});
        } else if constexpr (std::is_same_v<T, collab::InvocationCancelRequest>) {
          // The cancellation's outbox goes out first, so the status sent back already reflects the
          // cancel.
          deliver(actions_.cancel(id, message.invocation));
          deliver(id, collab::ActionHostAnswer{message.invocation, std::nullopt,
                                               actions_.status(id, message.invocation)});
        } else if constexpr (std::is_same_v<T, collab::InvocationReport>) {
          // A false result means this provider does not perform the invocation. The report is only
          // logged, and the connection stays.
          if (!actions_.report(id, message)) {
            log_.warn("ignored a report on an invocation this provider does not perform",
                      {{"connection", id}, {"invocation", message.invocation.hyphenated()}});
          }
        } else if constexpr (std::is_same_v<T, collab::TaskSubmit>) {
          deliver(tasks_.submit(from, introduced(), message));
        } else if constexpr (std::is_same_v<T, collab::TaskCancel>) {
          auto handled = tasks_.cancel(from, message);
          if (handled.refusal) {
            log_.warn("refused a task cancellation",
                      {{"connection", id}, {"reason", *handled.refusal}});
          }
          deliver(handled.outbox);
        } else if constexpr (std::is_same_v<T, collab::TaskRunUpdate>) {
          auto handled = tasks_.update(from, message);
          if (handled.refusal) {
            log_.warn(
                "refused a task-run update",
                {{"connection", id}, {"run_id", message.run_id}, {"reason", *handled.refusal}});
          }
          deliver(handled.outbox);
        } else if constexpr (std::is_same_v<T, collab::TaskActionRequest>) {
          deliver(tasks_.action_request(from, introduced(), message));
        } else if constexpr (std::is_same_v<T, collab::TaskCancellationStatusRequest>) {
          deliver(tasks_.cancellation_status(from, message));
        } else if constexpr (std::is_same_v<T, collab::Barrier>) {
          // Frames are handled in order, so everything sent before this one is already queued
          // for its recipients.
          deliver(id, collab::BarrierAck{message.token});
        }
      },
      frame);
}

// Checked once per loop turn with WNOHANG, for the launched child only. Once it has exited,
// launched_ is cleared so it is not waited for again. A zero or failed waitpid leaves it recorded.
void Broker::reap_children() {
  if (!launched_) return;
  int status = 0;
  const pid_t done = ::waitpid(*launched_, &status, WNOHANG);
  if (done != *launched_) return;
  launched_.reset();
  if (WIFEXITED(status)) {
    log_.info("the launched participant exited", {{"status", WEXITSTATUS(status)}});
  } else if (WIFSIGNALED(status)) {
    log_.info("the launched participant was killed", {{"signal", WTERMSIG(status)}});
  }
}

// Each turn rebuilds the poll set: the listener first unless paused, then every connection in map
// order. ids stays parallel to these entries, so index + i leads back to the right connection.
// POLLOUT is asked only while output waits. The 200 ms timeout lets stop, the hello deadline and
// the child be checked when no socket is active.
Status Broker::run(const std::atomic<bool>& stop) {
  std::vector<pollfd> waiting;
  std::vector<ParticipantId> ids;
  while (!stop.load()) {
    waiting.clear();
    ids.clear();
    const bool listening =
        listener_ >= 0 && std::chrono::steady_clock::now() >= listener_paused_until_;
    if (listening) waiting.push_back({listener_, POLLIN, 0});
    for (const auto& [id, connection] : connections_) {
      short events = POLLIN;
      if (connection.socket->pending_output() > 0) events |= POLLOUT;
      waiting.push_back({connection.socket->fd(), events, 0});
      ids.push_back(id);
    }
    const int ready = ::poll(waiting.data(), waiting.size(), 200);
    // An interrupted poll, for example by the stop signal, is not an error. The turn does its
    // housekeeping, and since ready is not positive it goes round to test stop.
    if (ready < 0 && errno != EINTR) return fail("poll: {}", std::strerror(errno));
    reap_children();
    enforce_limits();
    // Erased here, outside any handler, so no reference into connections_ is left dangling.
    for (ParticipantId id : closing_) connections_.erase(id);
    closing_.clear();
    if (ready <= 0) continue;
    size_t index = 0;
    if (listening) {
      // Accepted connections are not in ids, so they are first polled in the next turn.
      if (waiting[0].revents & POLLIN) accept_all();
      index = 1;
    }
    for (size_t i = 0; i < ids.size(); ++i) {
      const auto revents = waiting[index + i].revents;
      const auto found = connections_.find(ids[i]);
      // Skips connections closed earlier in this turn, by the limits or by another connection's
      // handling.
      if (found == connections_.end() || !found->second.socket->is_open()) continue;
      // Pending output is flushed before reading, and a failed flush counts as the peer leaving.
      if (revents & POLLOUT) {
        if (auto flushed = found->second.socket->flush(); !flushed) {
          disconnect(ids[i], flushed.error().message(), false);
          continue;
        }
      }
      // Hang-ups and errors go through read_from, so the end of stream is found there with its
      // reason.
      if (revents & (POLLIN | POLLHUP | POLLERR)) read_from(ids[i]);
    }
    // A second check after reading, since this turn's deliveries and partial frames may have
    // pushed the totals past the limits.
    enforce_limits();
    for (ParticipantId id : closing_) connections_.erase(id);
    closing_.clear();
  }
  log_.info("stopping", {{"participants", connections_.size()}});
  return {};
}

}  // namespace quen::broker
