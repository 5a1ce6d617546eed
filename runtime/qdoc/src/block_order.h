#pragma once

// Internal: the order of the blocks of one block map that have an order key, as the order cache
// keeps it: by key, ties by id. Blocks without a key sort after all of these (by id) and are
// not kept: only their presence matters to an insert, and the document tells it. A document may
// hold a hundred thousand blocks, so each id is stored here once and no index by id is kept;
// a block's key is read from the document when a change needs it.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace quen::qdoc::detail {

class BlockOrder {
 public:
  using Keyed = std::set<std::pair<std::string, std::string>>;  // (order key, id)

  const Keyed& keyed() const { return keyed_; }
  std::size_t size() const { return keyed_.size(); }

  // Adds a block under its key. `hint` is the entry it goes right before, when the caller
  // knows it (a run of blocks going to one place).
  void add(std::string key, std::string id, Keyed::const_iterator hint) {
    keyed_.emplace_hint(hint, std::move(key), std::move(id));
  }
  void add(std::string key, std::string id) { add(std::move(key), std::move(id), keyed_.end()); }
  void erase(std::string_view key, std::string_view id);

  // The first entry whose key is not less than `key`.
  Keyed::const_iterator lower_bound(std::string_view key) const;
  // The key of the block right after the block `id` of key `key`; none at the end.
  std::optional<std::string_view> key_after(std::string_view key, std::string_view id) const;
  std::optional<std::string_view> first_key() const;
  std::optional<std::string_view> last_key() const;

 private:
  Keyed keyed_;
};

}  // namespace quen::qdoc::detail
