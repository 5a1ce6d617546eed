#pragma once

// Internal: the block order of block maps, remembered between mutations of one handle.
//
// An entry is valid while the document's heads and pending operation count are those recorded
// with it: any write the cache does not know of (a merge, a commit, a direct write) makes it
// stale and it is read again. Mutations that cannot change block order carry valid entries
// forward (OrderCacheGuard), and so do the block inserts and removals, which update an entry in
// place instead of reading the whole map again.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <automerge/automerge.h>

#include "block_order.h"
#include "quen/qdoc/doc_mut.h"

namespace quen::qdoc::detail {

struct OrderCache {
  struct Entry {
    std::vector<automerge::ChangeHash> heads;
    std::size_t pending = 0;
    BlockOrder order;
    std::uint64_t stamped_at = 0;  // the cache's stamp count then
  };

  // The entry for a block map, read again when stale.
  Entry& fresh(const automerge::Document& doc, const automerge::ObjId& block_map);
  // Reads the entry again from the document, whatever it held.
  void reload(const automerge::Document& doc, const automerge::ObjId& block_map, Entry& entry);
  bool valid(const automerge::Document& doc, const Entry& entry) const;
  void stamp(const automerge::Document& doc, Entry& entry);

  std::unordered_map<automerge::ObjId, Entry> entries;
  std::uint64_t stamps = 0;
};

OrderCache& order_cache_of(const DocMut& handle);

// Keeps the entries that were valid when a mutation started, or were brought up to date during it
// (a block inserted or removed), valid after it, for mutations whose other writes do not add,
// remove or reorder blocks of a cached map. Without the second half, an import that inserts a
// block and then writes its text would find the order stale at every block and read the whole
// map again each time.
class OrderCacheGuard {
 public:
  explicit OrderCacheGuard(MutCtx& ctx);
  ~OrderCacheGuard();
  OrderCacheGuard(const OrderCacheGuard&) = delete;
  OrderCacheGuard& operator=(const OrderCacheGuard&) = delete;

 private:
  MutCtx& ctx_;
  std::vector<OrderCache::Entry*> valid_;
  std::uint64_t stamps_at_start_ = 0;
};

}  // namespace quen::qdoc::detail
