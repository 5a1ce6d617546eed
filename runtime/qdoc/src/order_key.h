#pragma once

// Internal: fractional-index keys that order blocks. A key is a byte string read as a base-256
// fraction; a new key is made strictly between its neighbours, so inserting never renumbers
// other blocks and two replicas inserting concurrently both keep their blocks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quen::qdoc::order_key {

// A key strictly greater than `before` (empty: the start) and strictly less than `after` (none:
// the end). `jitter` (1..255, normally small) is appended so that two replicas inserting at the
// same place rarely produce equal keys; equal keys are still ordered, by block id. When `after` is
// not greater than `before` (keys written elsewhere), the result is only guaranteed to follow
// `before`.
std::string between(std::string_view before, std::optional<std::string_view> after,
                    std::uint8_t jitter);

// A jitter byte from the process's random source.
std::uint8_t random_jitter();

}  // namespace quen::qdoc::order_key
