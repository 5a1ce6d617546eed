#pragma once

// A raw socket to a broker process that writes whatever bytes a scenario gives it: for
// participants that misbehave below the collaboration client.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <thread>
#include <vector>

#include "quen/collab/wire.h"
#include "quen/e2e/broker.h"

namespace quen::e2e {

class RawClient {
 public:
  explicit RawClient(const Broker& broker)
      : fd_(*collab::connect_unix_socket(broker.socket_path().string())) {}
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // False when the bytes could not all be written (the broker may have closed already).
  bool write_bytes(const std::vector<uint8_t>& bytes) const {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  bool introduce(const collab::Route& route, const std::string& name = "mallory") const {
    return write_bytes(collab::encode_client_frame(collab::Hello{route, name, "room"}));
  }
  // True once the broker has closed the connection (after any error frame it sent).
  bool closed_by_broker(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    uint8_t buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      const ssize_t count = ::recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (count == 0) return true;
      if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return true;
      if (count < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Little-endian 32-bit words, as frame headers are written.
inline std::vector<uint8_t> le32(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> bytes;
  for (uint32_t value : values) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
  }
  return bytes;
}

}  // namespace quen::e2e
