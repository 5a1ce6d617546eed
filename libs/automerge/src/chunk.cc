// The one-shot SHA-256 functions are the fastest path for many small inputs: the EVP layer
// takes locks and looks up providers on every digest.
#define OPENSSL_API_COMPAT 0x10100000L
#include "chunk.h"

#include <openssl/sha.h>
#include <zlib.h>

#include <cstring>

#include "leb.h"

namespace automerge::detail {

// The digest equals that of a, b and c joined end to end, so callers can hash a header tail and a
// body without copying them into one buffer; empty pieces are skipped.
ChangeHash sha256(std::string_view a, std::string_view b, std::string_view c) {
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, a.data(), a.size());
  if (!b.empty()) SHA256_Update(&ctx, b.data(), b.size());
  if (!c.empty()) SHA256_Update(&ctx, c.data(), c.size());
  std::uint8_t out[32];
  SHA256_Final(out, &ctx);
  return ChangeHash(std::span<const std::uint8_t, 32>(out, 32));
}

// The digest is that of all pieces joined in order; empty pieces add nothing, so they are skipped.
ChangeHash sha256(std::span<const std::string_view> pieces) {
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  for (const auto piece : pieces)
    if (!piece.empty()) SHA256_Update(&ctx, piece.data(), piece.size());
  std::uint8_t out[32];
  SHA256_Final(out, &ctx);
  return ChangeHash(std::span<const std::uint8_t, 32>(out, 32));
}

Bytes deflate_raw(std::string_view data, int level) {
  z_stream zs{};
  // Window bits of -15 select raw DEFLATE with no zlib header or trailer, matching inflate_raw's
  // -15.
  deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound sizes the buffer for the worst case, so a single Z_FINISH call compresses
  // everything; total_out then trims the buffer to the real length.
  Bytes out(deflateBound(&zs, data.size()));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

Result<Bytes> inflate_raw(std::string_view data, std::size_t limit) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) {
    return std::unexpected(Error{ErrorCode::Compression, "cannot start DEFLATE decoder"});
  }
  Bytes out;
  // The first buffer is four times the input, at least 64 bytes and at most `limit`. A 100-byte
  // input with a 1 MiB limit starts at 400 bytes.
  out.resize(std::min<std::size_t>(limit, std::max<std::size_t>(64, data.size() * 4)));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  for (;;) {
    // A full buffer doubles, capped at `limit`; a full buffer already at `limit` means the output
    // would pass it.
    if (zs.total_out == out.size()) {
      if (out.size() >= limit) {
        inflateEnd(&zs);
        return std::unexpected(
            Error{ErrorCode::OversizedLength, "compressed data inflates beyond its limit"});
      }
      out.resize(std::min(limit, out.size() * 2));
    }
    // Pointers are set again on every pass because resize may move the buffer.
    zs.next_out = out.data() + zs.total_out;
    zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR with no output room only means the buffer filled, and the next pass grows it.
    // Z_BUF_ERROR with room left means the input ended before the stream did, which counts as
    // corrupt.
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs.avail_out == 0)) {
      inflateEnd(&zs);
      return std::unexpected(Error{ErrorCode::Compression, "compressed data is corrupt"});
    }
  }
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

std::size_t inflation_budget(std::size_t input_size) {
  // Real columns and changes inflate a few times; DEFLATE can reach about a thousand.
  constexpr std::size_t kRatio = 64;
  constexpr std::size_t kFloor = std::size_t{16} << 20;
  constexpr std::size_t kCeiling = std::size_t{512} << 20;
  // Checking against kCeiling / kRatio before multiplying avoids overflow. For example, 100 KiB
  // gives 6.4 MiB, raised to the 16 MiB floor; 1 MiB gives 64 MiB; 8 MiB or more gives the 512 MiB
  // ceiling.
  if (input_size >= kCeiling / kRatio) return kCeiling;
  return std::max(kFloor, input_size * kRatio);
}

Result<Bytes> inflate_within(std::string_view data, std::size_t& budget) {
  auto out = inflate_raw(data, budget);
  // The budget drops only on success; output never exceeds the budget, so it cannot go below zero.
  if (out) budget -= out->size();
  return out;
}

Result<RawChunk> parse_chunk(std::string_view input) {
  if (input.size() < 4 || std::memcmp(input.data(), kMagic, 4) != 0) {
    return std::unexpected(Error{ErrorCode::BadMagic, "not an Automerge chunk: bad magic bytes"});
  }
  // The header is 4 magic bytes and 4 checksum bytes, then the type byte and the uleb length, so
  // reading starts at offset 8.
  Reader r(input.substr(8 <= input.size() ? 8 : input.size()));
  if (input.size() < 9) {
    return std::unexpected(Error{ErrorCode::Truncated, "chunk header is truncated"});
  }
  std::uint8_t type = r.byte();
  std::uint64_t len = r.uleb();
  if (!r.ok()) return std::unexpected(Error{ErrorCode::Truncated, "chunk header is truncated"});
  if (type > 2) {
    return std::unexpected(
        Error{ErrorCode::UnknownChunkType, "unknown chunk type " + std::to_string(type)});
  }
  if (len > r.remaining()) {
    return std::unexpected(Error{
        ErrorCode::Truncated, "chunk is truncated: length " + std::to_string(len) + " but only " +
                                  std::to_string(r.remaining()) + " bytes follow"});
  }
  // The header length comes from how far the reader advanced. A 5-byte body has a one-byte uleb
  // length, so the header is 10 bytes.
  std::size_t header_len =
      static_cast<std::size_t>(r.pos() - reinterpret_cast<const std::uint8_t*>(input.data()));
  RawChunk c;
  c.type = static_cast<ChunkType>(type);
  c.body = input.substr(header_len, len);
  c.whole = input.substr(0, header_len + len);
  // Type, length and contents lie one after another: hashed as one piece.
  c.hash = sha256(input.substr(8, header_len - 8 + len));
  // A compressed chunk's checksum covers the change it holds; the caller checks it after inflating.
  if (c.type != ChunkType::CompressedChange &&
      std::memcmp(c.hash.data(), input.data() + 4, 4) != 0) {
    return std::unexpected(
        Error{ErrorCode::BadChecksum, "chunk checksum does not match its contents"});
  }
  return c;
}

Bytes make_chunk(ChunkType type, std::string_view body, ChangeHash* hash_out) {
  Writer w;
  w.bytes(kMagic, 4);
  // The checksum slot is filled with zeros first, then overwritten once the hash is known.
  w.bytes("\0\0\0\0", 4);
  w.byte(static_cast<std::uint8_t>(type));
  w.uleb(body.size());
  std::size_t header_len = w.size();
  w.bytes(body);
  Bytes out = w.take();
  std::string_view all(reinterpret_cast<const char*>(out.data()), out.size());
  // The hash covers everything from offset 8 (type, length and body), the same span parse_chunk
  // hashes.
  ChangeHash h = sha256(all.substr(8, header_len - 8), all.substr(header_len));
  // The first 4 digest bytes form the checksum that parse_chunk compares.
  std::memcpy(out.data() + 4, h.data(), 4);
  if (hash_out) *hash_out = h;
  return out;
}

}  // namespace automerge::detail
