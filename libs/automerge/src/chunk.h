// The chunk container (magic, checksum, type, length), SHA-256 and raw DEFLATE.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "automerge/automerge.h"

namespace automerge::detail {

enum class ChunkType : std::uint8_t { Document = 0, Change = 1, CompressedChange = 2 };

inline constexpr std::uint8_t kMagic[4] = {0x85, 0x6f, 0x4a, 0x83};

ChangeHash sha256(std::string_view a, std::string_view b = {}, std::string_view c = {});
// The hash of the pieces one after another.
ChangeHash sha256(std::span<const std::string_view> pieces);

// Raw DEFLATE (no zlib header); `level` as zlib counts it, -1 for its default.
Bytes deflate_raw(std::string_view data, int level = -1);
// Inflates at most `limit` bytes; larger output is an error (guards against bombs).
Result<Bytes> inflate_raw(std::string_view data, std::size_t limit);
// What all the DEFLATE data of one load of `input_size` bytes may inflate to: a generous
// multiple of the input within a fixed ceiling, so a few compressed bytes from a peer cannot
// cost gigabytes. Each inflation takes its output from the budget.
std::size_t inflation_budget(std::size_t input_size);
// Inflates within `budget` and takes the output's size from it.
Result<Bytes> inflate_within(std::string_view data, std::size_t& budget);

struct RawChunk {
  ChunkType type;
  std::string_view body;   // contents after the header
  std::string_view whole;  // header + contents
  ChangeHash hash;         // SHA-256 over type, length and contents
};

// Parses one chunk at the front of `input`, verifying magic and checksum.
Result<RawChunk> parse_chunk(std::string_view input);

// Builds a chunk around `body`; returns the bytes and the hash.
Bytes make_chunk(ChunkType type, std::string_view body, ChangeHash* hash_out);

inline std::string_view as_view(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}
inline std::string_view as_view(const Bytes& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace automerge::detail
