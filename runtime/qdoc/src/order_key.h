#pragma once

// Internal: fractional-index keys that order blocks. A key is a byte string read as a base-256
// fraction; a new key is made strictly between its neighbours, so inserting never renumbers
// other blocks and two replicas inserting concurrently both keep their blocks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quen::qdoc::order_key {

// A key strictly greater than `before` (empty: the start) and strictly less than `after` (none:
// the end). `jitter` (1..255, normally small) is appended so that two replicas inserting at the
// same place rarely produce equal keys; equal keys are still ordered, by block id. When `after` is
// not greater than `before` (keys written elsewhere), the result is only guaranteed to follow
// `before`.
std::string between(std::string_view before, std::optional<std::string_view> after,
                    std::uint8_t jitter);

// `count` keys in increasing order, each strictly between `before` and `after` as `between`
// makes one, for a run of blocks inserted together. They are consecutive numbers of the fewest
// digits that hold the run, each followed by a jitter byte, so a run of a hundred thousand keys
// costs a few bytes per key however long the run, where keys made one after another would grow
// with it.
std::vector<std::string> spread(std::string_view before, std::optional<std::string_view> after,
                                std::size_t count);

// A jitter byte from the process's random source.
std::uint8_t random_jitter();

}  // namespace quen::qdoc::order_key
