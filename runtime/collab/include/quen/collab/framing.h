#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quen/base/error.h"

namespace quen::collab {

// No frame on the wire may be larger than this, header included.
inline constexpr size_t kMaxFrameBytes = size_t{64} * 1024 * 1024;
// More segments than this is a sign of a hostile or broken writer.
inline constexpr uint32_t kMaxFrameSegments = 512;

// Cuts a byte stream into whole frames of the stream framing: a segment count, the segment
// sizes, padding to a word, then the segments. Partial frames wait for more bytes; a frame that
// declares more than the limits is an error as soon as its header is known, before its body
// is buffered.
class FrameReader {
 public:
  explicit FrameReader(size_t max_frame_bytes = kMaxFrameBytes)
      : max_frame_bytes_(max_frame_bytes) {}

  void append(std::span<const uint8_t> bytes);
  // The next whole frame, none while it is incomplete, or an error naming why the stream
  // cannot be read any further.
  Result<std::optional<std::vector<uint8_t>>> next_frame();
  size_t buffered() const { return buffer_.size() - start_; }

 private:
  Result<std::optional<size_t>> frame_size() const;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  size_t max_frame_bytes_;
};

}  // namespace quen::collab
