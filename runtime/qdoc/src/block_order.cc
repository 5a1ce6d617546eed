/*
 * Looks entries up in and removes them from the (order key, id) set. The set compares pairs key
 * first, then id. Lookups build a pair from the arguments and use the set's bounds.
 */
#include "block_order.h"

namespace quen::qdoc::detail {

void BlockOrder::erase(std::string_view key, std::string_view id) {
  // Erasing a pair that is not in the set does nothing.
  keyed_.erase(Keyed::value_type(std::string(key), std::string(id)));
}

BlockOrder::Keyed::const_iterator BlockOrder::lower_bound(std::string_view key) const {
  // The empty id is the least of any with this key.
  return keyed_.lower_bound(Keyed::value_type(std::string(key), std::string()));
}

std::optional<std::string_view> BlockOrder::key_after(std::string_view key,
                                                      std::string_view id) const {
  // This is the first entry strictly greater than (key, id), so it may share `key`: with (a,x),
  // (a,y), (b,z), key_after("a", "x") gives "a".
  auto next = keyed_.upper_bound(Keyed::value_type(std::string(key), std::string(id)));
  if (next == keyed_.end()) return std::nullopt;
  // The view points into the set's own string and stays valid only while that entry remains.
  return next->first;
}

std::optional<std::string_view> BlockOrder::first_key() const {
  if (keyed_.empty()) return std::nullopt;
  // The set sorts by key first, so its first entry holds the smallest key.
  return keyed_.begin()->first;
}

std::optional<std::string_view> BlockOrder::last_key() const {
  if (keyed_.empty()) return std::nullopt;
  return keyed_.rbegin()->first;
}

}  // namespace quen::qdoc::detail
