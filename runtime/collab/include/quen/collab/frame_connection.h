#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quen/base/clock.h"
#include "quen/base/error.h"
#include "quen/collab/framing.h"

namespace quen::collab {

// A non-blocking stream socket that carries whole frames both ways. Owns the descriptor.
class FrameConnection {
 public:
  struct Received {
    std::vector<std::vector<uint8_t>> frames;  // whole frames read before anything went wrong
    std::optional<std::string> ended;          // why nothing more can be read, if so
  };

  // Takes ownership of `fd` and makes it non-blocking and close-on-exec.
  explicit FrameConnection(int fd, size_t max_frame_bytes = kMaxFrameBytes);
  ~FrameConnection();
  FrameConnection(const FrameConnection&) = delete;
  FrameConnection& operator=(const FrameConnection&) = delete;

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void close();

  // Adds a frame to the outgoing bytes; nothing is written until a flush.
  void queue(const std::vector<uint8_t>& frame);
  // Writes what the socket takes now, without blocking.
  Status flush();
  // Writes everything, waiting for the socket to take it for at most `timeout`.
  Status flush_all(Duration timeout);
  size_t pending_output() const { return output_.size() - output_start_; }
  // Bytes received of frames not yet whole.
  size_t pending_input() const { return reader_.buffered(); }

  // Reads what is available now, without blocking, up to about `max_bytes` (so one busy peer
  // cannot keep a reader serving it alone).
  Received receive(size_t max_bytes = SIZE_MAX);

 private:
  int fd_ = -1;
  FrameReader reader_;
  std::vector<uint8_t> output_;
  size_t output_start_ = 0;
};

}  // namespace quen::collab
