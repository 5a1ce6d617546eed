#include "quen/collab/framing.h"

#include <cstring>

namespace quen::collab {
namespace {

uint32_t read_le32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

}  // namespace

void FrameReader::append(std::span<const uint8_t> bytes) {
  // Drop consumed bytes before growing, so a long-lived stream does not keep its history.
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 64 * 1024 && start_ * 2 > buffer_.size()) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

Result<std::optional<size_t>> FrameReader::frame_size() const {
  const size_t available = buffered();
  const uint8_t* head = buffer_.data() + start_;
  if (available < 4) return std::optional<size_t>{};
  const uint64_t segments = uint64_t{read_le32(head)} + 1;
  if (segments > kMaxFrameSegments) {
    return fail("frame declares {} segments, more than the {} allowed", segments,
                kMaxFrameSegments);
  }
  // Header: the count, one size per segment, padded to a whole 8-byte word.
  const uint64_t header_bytes = ((4 + 4 * segments) + 7) / 8 * 8;
  if (available < 4 + 4 * segments) return std::optional<size_t>{};
  uint64_t body_words = 0;
  for (uint64_t i = 0; i < segments; ++i) body_words += read_le32(head + 4 + 4 * i);
  const uint64_t total = header_bytes + body_words * 8;
  if (total > max_frame_bytes_) {
    return fail("frame of {} bytes exceeds the limit of {} bytes", total, max_frame_bytes_);
  }
  if (body_words == 0) return fail("frame has no content");
  return std::optional<size_t>{static_cast<size_t>(total)};
}

Result<std::optional<std::vector<uint8_t>>> FrameReader::next_frame() {
  auto size = frame_size();
  if (!size) return std::unexpected(size.error());
  if (!*size || buffered() < **size) return std::optional<std::vector<uint8_t>>{};
  const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
  std::vector<uint8_t> frame(first, first + static_cast<std::ptrdiff_t>(**size));
  start_ += **size;
  return std::optional<std::vector<uint8_t>>{std::move(frame)};
}

}  // namespace quen::collab
