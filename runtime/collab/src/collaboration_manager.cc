#include "quen/collab/collaboration_manager.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "quen/base/quoted.h"

namespace quen::collab {

Result<int> inherited_collab_descriptor() {
  const char* value = std::getenv(kCollabFdVariable);
  if (value == nullptr) return fail("{} is not set", kCollabFdVariable);
  const std::string_view text(value);
  int fd = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || fd < 0) {
    return fail("{} is not a descriptor number: {}", kCollabFdVariable, quoted_text(text));
  }
  if (::fcntl(fd, F_GETFD) < 0) {
    return fail("descriptor {} from {} is not open: {}", fd, kCollabFdVariable,
                std::strerror(errno));
  }
  int type = 0;
  socklen_t length = sizeof(type);
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) < 0) {
    return fail("descriptor {} from {} is not a socket: {}", fd, kCollabFdVariable,
                std::strerror(errno));
  }
  if (type != SOCK_STREAM) {
    return fail("descriptor {} from {} is not a stream socket", fd, kCollabFdVariable);
  }
  return fd;
}

Result<int> connect_unix_socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) {
    return fail("the socket path is longer than {} bytes", sizeof(address.sun_path) - 1);
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("socket: {}", std::strerror(errno));
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    const int code = errno;
    ::close(fd);
    return fail("{}", std::strerror(code));
  }
  return fd;
}

Result<std::unique_ptr<CollaborationManager>> CollaborationManager::for_route_from(
    Transport transport, std::string app, Uuid room, std::optional<std::string> record,
    std::string name, std::optional<SigningIdentity> signing, std::string kind) {
  int fd = -1;
  if (std::holds_alternative<InheritedDescriptor>(transport)) {
    auto inherited = inherited_collab_descriptor();
    if (!inherited) return std::unexpected(inherited.error());
    fd = *inherited;
  } else {
    fd = std::get<ConnectedSocket>(transport).fd;
    if (fd < 0) return fail("no connected socket was given");
  }
  Route route{std::move(app), std::move(record), room};
  std::unique_ptr<CollaborationManager> manager(new CollaborationManager(fd, route, name));
  Hello hello{route, std::move(name), std::move(kind)};
  if (signing) hello.token = std::move(signing->token);
  if (auto sent = manager->send_frame(hello); !sent) {
    return std::unexpected(std::move(sent.error()).context("introduce this participant"));
  }
  return manager;
}

CollaborationManager::~CollaborationManager() { leave(); }

void CollaborationManager::leave() {
  if (!connection_.is_open()) return;
  // Whatever is still queued is handed over before the socket closes, if the broker takes it.
  (void)connection_.flush_all(std::chrono::milliseconds(500));
  connection_.close();
}

Status CollaborationManager::send_frame(const ClientFrame& frame) {
  if (!connection_.is_open()) return fail("the broker connection is closed");
  auto bytes = encode_client_frame(frame);
  // The broker would cut the connection over such a frame; refuse it here with the reason.
  if (bytes.size() > kMaxFrameBytes) {
    return fail("the message of {} bytes is larger than the frame limit of {} bytes", bytes.size(),
                kMaxFrameBytes);
  }
  connection_.queue(bytes);
  return connection_.flush_all(kSendTimeout);
}

Status CollaborationManager::join_route(const Route& route) { return send_frame(JoinRoute{route}); }

Status CollaborationManager::leave_route(const Route& route) {
  return send_frame(LeaveRoute{route});
}

Status CollaborationManager::send(const Message& message) {
  return std::visit(
      [&](const auto& body) -> Status {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, DocumentRequest> || std::is_same_v<T, DocumentState> ||
                      std::is_same_v<T, Presence>) {
          return send_frame(SendRoomMessage{std::nullopt, body});
        } else {
          return send_frame(body);
        }
      },
      message);
}

Status CollaborationManager::send_to_route(const Route& route, const RoomMessage& message) {
  return send_frame(SendRoomMessage{route, message});
}

void CollaborationManager::read_into_held(Duration timeout) {
  if (!connection_.is_open()) {
    if (!error_reported_) {
      held_.push_back(ErrorEvent{"the broker connection is closed"});
      error_reported_ = true;
    }
    return;
  }
  if (timeout > Duration::zero()) {
    pollfd waiting{connection_.fd(), POLLIN, 0};
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    (void)::poll(&waiting, 1, static_cast<int>(millis));
  }
  auto received = connection_.receive();
  for (auto& frame : received.frames) {
    auto event = decode_event(frame);
    if (!event) {
      received.ended = event.error().message();
      break;
    }
    held_.push_back(std::move(*event));
  }
  if (received.ended) {
    connection_.close();
    held_.push_back(ErrorEvent{"the broker connection failed: " + *received.ended});
    error_reported_ = true;
  }
}

std::vector<CollabEvent> CollaborationManager::poll() {
  read_into_held(Duration::zero());
  // Keep any unsent bytes moving even when the caller only reads.
  if (connection_.is_open() && connection_.pending_output() > 0) (void)connection_.flush();
  std::vector<CollabEvent> events(std::make_move_iterator(held_.begin()),
                                  std::make_move_iterator(held_.end()));
  held_.clear();
  return events;
}

Result<std::optional<CollabEvent>> CollaborationManager::wait_for(
    Duration timeout, const std::function<bool(const CollabEvent&)>& match) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  size_t examined = 0;
  while (true) {
    for (; examined < held_.size(); ++examined) {
      auto at = held_.begin() + static_cast<std::ptrdiff_t>(examined);
      if (const auto* error = at->get<ErrorEvent>()) return fail("{}", error->message);
      if (match(*at)) {
        CollabEvent found = std::move(*at);
        held_.erase(at);
        return std::optional<CollabEvent>{std::move(found)};
      }
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= Duration::zero()) return std::optional<CollabEvent>{};
    read_into_held(std::min<Duration>(left, std::chrono::milliseconds(50)));
  }
}

Result<DocumentPublicationReceipt> CollaborationManager::begin_document_publication_barrier() {
  const uint64_t token = next_barrier_token_++;
  if (auto sent = send_frame(Barrier{token}); !sent) {
    return std::unexpected(std::move(sent.error()).context("begin the document publication"));
  }
  return DocumentPublicationReceipt(*this, token);
}

Status DocumentPublicationReceipt::wait(Duration timeout) {
  const uint64_t token = token_;
  auto acknowledged = manager_->wait_for(timeout, [token](const CollabEvent& event) {
    const auto* ack = event.get<BarrierAck>();
    return ack != nullptr && ack->token == token;
  });
  if (!acknowledged) {
    return std::unexpected(
        std::move(acknowledged.error()).context("the document changes were not published"));
  }
  if (!*acknowledged) {
    return fail("the document changes were not published: the broker did not acknowledge them");
  }
  return {};
}

}  // namespace quen::collab
