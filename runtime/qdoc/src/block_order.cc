#include "block_order.h"

namespace quen::qdoc::detail {

void BlockOrder::add(std::string key, std::string id, Keyed::const_iterator hint) {
  if (auto known = unkeyed_.find(id); known != unkeyed_.end()) unkeyed_.erase(known);
  auto placed = keyed_.emplace_hint(hint, std::move(key), std::move(id));
  auto [indexed, added] = by_id_.try_emplace(placed->second, placed);
  if (added || indexed->second == placed) return;
  // Known under another key: the index entry views the old copy of the id, so it goes too.
  const auto old = indexed->second;
  by_id_.erase(indexed);
  keyed_.erase(old);
  by_id_.emplace(placed->second, placed);
}

void BlockOrder::add_unkeyed(std::string id) {
  erase(id);
  unkeyed_.insert(std::move(id));
}

void BlockOrder::erase(std::string_view id) {
  if (auto indexed = by_id_.find(id); indexed != by_id_.end()) {
    const auto place = indexed->second;
    by_id_.erase(indexed);
    keyed_.erase(place);
    return;
  }
  if (auto known = unkeyed_.find(id); known != unkeyed_.end()) unkeyed_.erase(known);
}

std::optional<std::string_view> BlockOrder::key_of(std::string_view id) const {
  auto indexed = by_id_.find(id);
  if (indexed == by_id_.end()) return std::nullopt;
  return indexed->second->first;
}

BlockOrder::Keyed::const_iterator BlockOrder::lower_bound(std::string_view key) const {
  // The empty id is the least of any with this key.
  return keyed_.lower_bound(Keyed::value_type(std::string(key), std::string()));
}

std::optional<std::string_view> BlockOrder::key_after(std::string_view id) const {
  auto indexed = by_id_.find(id);
  if (indexed == by_id_.end()) return std::nullopt;
  auto next = std::next(indexed->second);
  if (next == keyed_.end()) return std::nullopt;
  return next->first;
}

std::optional<std::string_view> BlockOrder::first_key() const {
  if (keyed_.empty()) return std::nullopt;
  return keyed_.begin()->first;
}

std::optional<std::string_view> BlockOrder::last_key() const {
  if (keyed_.empty()) return std::nullopt;
  return keyed_.rbegin()->first;
}

}  // namespace quen::qdoc::detail
