#pragma once

// Internal: the order of the blocks of one block map, as the order cache keeps it.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quen::qdoc::detail {

// The blocks of one block map in document order: blocks with an order key by key, ties by id;
// blocks without one after them. A document may hold a hundred thousand blocks, so each id is
// stored once, where the order holds it, and the index from id to place views that copy.
class BlockOrder {
 public:
  using Keyed = std::set<std::pair<std::string, std::string>>;  // (order key, id)

  BlockOrder() = default;
  // Moving keeps the ordered nodes where they are, so the index's views stay valid; a copy
  // would leave them pointing into the original.
  BlockOrder(BlockOrder&&) = default;
  BlockOrder& operator=(BlockOrder&&) = default;
  BlockOrder(const BlockOrder&) = delete;
  BlockOrder& operator=(const BlockOrder&) = delete;

  const Keyed& keyed() const { return keyed_; }
  const std::set<std::string, std::less<>>& unkeyed() const { return unkeyed_; }
  std::size_t size() const { return keyed_.size() + unkeyed_.size(); }

  // Adds a block with an order key, or moves it there if it is known. `hint` is the entry the
  // block goes right before, when the caller knows it (a run of blocks going to one place).
  void add(std::string key, std::string id) { add(std::move(key), std::move(id), keyed_.end()); }
  void add(std::string key, std::string id, Keyed::const_iterator hint);
  void add_unkeyed(std::string id);
  void erase(std::string_view id);
  void reserve(std::size_t blocks) { by_id_.reserve(blocks); }

  // The order key of a block; none when it has none or is unknown.
  std::optional<std::string_view> key_of(std::string_view id) const;
  bool has_unkeyed(std::string_view id) const { return unkeyed_.find(id) != unkeyed_.end(); }
  // The first entry whose key is not less than `key`.
  Keyed::const_iterator lower_bound(std::string_view key) const;
  // The key of the keyed block right after the keyed block `id`; none at the end or when `id`
  // has no key.
  std::optional<std::string_view> key_after(std::string_view id) const;
  std::optional<std::string_view> first_key() const;
  std::optional<std::string_view> last_key() const;

 private:
  Keyed keyed_;
  std::set<std::string, std::less<>> unkeyed_;
  std::unordered_map<std::string_view, Keyed::const_iterator> by_id_;  // views ids in keyed_
};

}  // namespace quen::qdoc::detail
