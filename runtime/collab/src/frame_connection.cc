#include "quen/collab/frame_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace quen::collab {
namespace {

std::string system_error(int code) { return std::strerror(code); }

}  // namespace

FrameConnection::FrameConnection(int fd, size_t max_frame_bytes)
    : fd_(fd), reader_(max_frame_bytes) {
  if (fd_ < 0) return;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  const int fd_flags = ::fcntl(fd_, F_GETFD);
  if (fd_flags >= 0) ::fcntl(fd_, F_SETFD, fd_flags | FD_CLOEXEC);
}

FrameConnection::~FrameConnection() { close(); }

void FrameConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void FrameConnection::queue(const std::vector<uint8_t>& frame) {
  if (output_start_ > 0 && output_start_ == output_.size()) {
    output_.clear();
    output_start_ = 0;
  }
  output_.insert(output_.end(), frame.begin(), frame.end());
}

Status FrameConnection::flush() {
  if (fd_ < 0) return fail("the connection is closed");
  while (output_start_ < output_.size()) {
    const ssize_t written =
        ::send(fd_, output_.data() + output_start_, output_.size() - output_start_, MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return fail("write to the socket failed: {}", system_error(errno));
    }
    output_start_ += static_cast<size_t>(written);
  }
  if (output_start_ == output_.size()) {
    output_.clear();
    output_start_ = 0;
  } else if (output_start_ > 1024 * 1024) {
    output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(output_start_));
    output_start_ = 0;
  }
  return {};
}

Status FrameConnection::flush_all(Duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (auto status = flush(); !status) return status;
    if (pending_output() == 0) return {};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return fail("the socket did not take the message in time");
    pollfd waiting{fd_, POLLOUT, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<int64_t>(left.count(), 100)));
    if (ready < 0 && errno != EINTR)
      return fail("waiting to write failed: {}", system_error(errno));
  }
}

FrameConnection::Received FrameConnection::receive(size_t max_bytes) {
  Received received;
  if (fd_ < 0) {
    received.ended = "the connection is closed";
    return received;
  }
  std::array<uint8_t, 64 * 1024> chunk;
  bool more = true;
  size_t total = 0;
  while (more && total < max_bytes) {
    const ssize_t count = ::recv(fd_, chunk.data(), chunk.size(), 0);
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      // A peer that closes with our bytes still unread resets the connection; to the reader
      // that is the same as closing it.
      received.ended = errno == ECONNRESET ? std::string("the peer closed the connection")
                                           : "read from the socket failed: " + system_error(errno);
      more = false;
    } else if (count == 0) {
      received.ended = "the peer closed the connection";
      more = false;
    } else {
      reader_.append(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(count)));
      total += static_cast<size_t>(count);
    }
    // Cut whole frames as they complete so an oversized header is refused before its body
    // is buffered.
    while (true) {
      auto frame = reader_.next_frame();
      if (!frame) {
        received.ended = frame.error().message();
        return received;
      }
      if (!*frame) break;
      received.frames.push_back(std::move(**frame));
    }
  }
  if (received.ended && reader_.buffered() > 0 && received.ended->starts_with("the peer closed")) {
    received.ended = "the peer closed the connection in the middle of a frame";
  }
  return received;
}

}  // namespace quen::collab
