// Image dimensions from file headers. Every read is bounds-checked against the buffer: a header
// that claims more than the buffer holds yields 0 x 0.
#include <cstring>

#include "quen/qdoc/blobstore.h"

namespace quen::qdoc::blobstore {
namespace {

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool has(std::size_t pos, std::size_t count) const {
    return pos <= bytes_.size() && count <= bytes_.size() - pos;
  }
  bool starts(std::size_t pos, std::string_view text) const {
    return has(pos, text.size()) && std::memcmp(bytes_.data() + pos, text.data(), text.size()) == 0;
  }
  std::uint32_t u8(std::size_t pos) const { return bytes_[pos]; }
  std::uint32_t be16(std::size_t pos) const { return (u8(pos) << 8) | u8(pos + 1); }
  std::uint32_t le16(std::size_t pos) const { return u8(pos) | (u8(pos + 1) << 8); }
  std::uint32_t le24(std::size_t pos) const { return le16(pos) | (u8(pos + 2) << 16); }
  std::uint32_t be32(std::size_t pos) const { return (be16(pos) << 16) | be16(pos + 2); }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
};

ImageSize png(const Reader& r) {
  // Signature, then the IHDR chunk: length, type, width, height (big-endian).
  if (!r.has(0, 24) || !r.starts(12, "IHDR")) return {};
  return {r.be32(16), r.be32(20)};
}

ImageSize gif(const Reader& r) {
  if (!r.has(0, 10)) return {};
  return {r.le16(6), r.le16(8)};
}

bool is_start_of_frame(std::uint32_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

ImageSize jpeg(const Reader& r) {
  std::size_t pos = 2;
  while (r.has(pos, 2)) {
    if (r.u8(pos) != 0xFF) return {};
    while (r.has(pos + 1, 1) && r.u8(pos + 1) == 0xFF) ++pos;  // fill bytes
    if (!r.has(pos + 1, 1)) return {};
    std::uint32_t marker = r.u8(pos + 1);
    pos += 2;
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) return {};  // end of image or scan: no frame header
    if (!r.has(pos, 2)) return {};
    std::uint32_t length = r.be16(pos);
    if (length < 2) return {};
    if (is_start_of_frame(marker)) {
      if (length < 7 || !r.has(pos, 7)) return {};
      return {r.be16(pos + 5), r.be16(pos + 3)};
    }
    pos += length;
  }
  return {};
}

ImageSize webp(const Reader& r) {
  if (r.starts(12, "VP8 ")) {
    // Lossy: frame tag (3 bytes), start code 9D 01 2A, then 14-bit width and height.
    if (!r.has(20, 10) || r.u8(23) != 0x9D || r.u8(24) != 0x01 || r.u8(25) != 0x2A) return {};
    return {r.le16(26) & 0x3FFF, r.le16(28) & 0x3FFF};
  }
  if (r.starts(12, "VP8L")) {
    // Lossless: signature 0x2F, then width-1 and height-1 in 14 bits each.
    if (!r.has(20, 5) || r.u8(20) != 0x2F) return {};
    std::uint32_t bits = r.u8(21) | (r.u8(22) << 8) | (r.u8(23) << 16) | (r.u8(24) << 24);
    return {(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  if (r.starts(12, "VP8X")) {
    // Extended: flags, reserved, then canvas width-1 and height-1 in 24 bits each.
    if (!r.has(20, 10)) return {};
    return {r.le24(24) + 1, r.le24(27) + 1};
  }
  return {};
}

}  // namespace

ImageSize sniff(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  if (r.starts(0, "\x89PNG\r\n\x1a\n")) return png(r);
  if (r.starts(0, "GIF87a") || r.starts(0, "GIF89a")) return gif(r);
  if (r.has(0, 3) && r.u8(0) == 0xFF && r.u8(1) == 0xD8 && r.u8(2) == 0xFF) return jpeg(r);
  if (r.starts(0, "RIFF") && r.starts(8, "WEBP")) return webp(r);
  return {};
}

}  // namespace quen::qdoc::blobstore
