#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

// Content-addressed bytes: images placed in documents and content produced by actions. The
// content hash is the system's one content hash (quen::hash_bytes).
namespace quen::qdoc::blobstore {

using Bytes = std::vector<std::uint8_t>;

std::string content_hash(std::span<const std::uint8_t> bytes);

// The local (in-process) store this machine holds content in.
std::string put(std::span<const std::uint8_t> bytes);
std::optional<Bytes> get(std::string_view hash);

// The bytes a document holds under a hash (its "blobs" map), or none.
std::optional<Bytes> get_from_document(const automerge::Document& doc, std::string_view hash);

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// Pixel size of a PNG, JPEG, GIF or WebP image read from its headers only; 0 x 0 for anything
// else, for truncated headers and for headers that point past the buffer.
ImageSize sniff(std::span<const std::uint8_t> bytes);

}  // namespace quen::qdoc::blobstore
