#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The one content hash of the system: it names content objects (image bytes placed in documents)
// and gives labels stable, opaque resource ids. Lower-case hexadecimal SHA-256 of the bytes.
namespace quen {

std::string hash_bytes(std::span<const std::uint8_t> bytes);

// The hash of a text's UTF-8 bytes.
std::string hash_bytes(std::string_view text);

}  // namespace quen
