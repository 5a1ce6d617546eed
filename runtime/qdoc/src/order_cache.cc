#include "order_cache.h"

#include "blocks.h"

namespace quen::qdoc {

DocMut::DocMut(automerge::ObjId body)
    : body_(std::move(body)), order_cache_(std::make_shared<detail::OrderCache>()) {}

namespace detail {

OrderCache& order_cache_of(const DocMut& handle) { return *DocMutAccess::cache(handle); }

bool OrderCache::valid(const automerge::Document& doc, const Entry& entry) const {
  return entry.pending == doc.pending_ops() && entry.heads == doc.heads();
}

void OrderCache::stamp(const automerge::Document& doc, Entry& entry) {
  entry.heads = doc.heads();
  entry.pending = doc.pending_ops();
  entry.stamped_at = ++stamps;
}

OrderCache::Entry& OrderCache::fresh(const automerge::Document& doc,
                                     const automerge::ObjId& block_map) {
  if (auto it = entries.find(block_map); it != entries.end() && valid(doc, it->second))
    return it->second;
  auto& entry = entries[block_map];
  reload(doc, block_map, entry);
  return entry;
}

void OrderCache::reload(const automerge::Document& doc, const automerge::ObjId& block_map,
                        Entry& entry) {
  entry = Entry{};
  // Read in order, so each keyed block goes at the end.
  for (auto& e : blocks::order_of(doc, block_map))
    if (e.has_order)
      entry.order.add(std::move(e.order), std::move(e.id), entry.order.keyed().end());
  stamp(doc, entry);
}

OrderCacheGuard::OrderCacheGuard(MutCtx& ctx) : ctx_(ctx) {
  auto& cache = order_cache_of(ctx.handle);
  stamps_at_start_ = cache.stamps;
  for (auto& [obj, entry] : cache.entries)
    if (cache.valid(ctx.doc, entry)) valid_.push_back(&entry);
}

OrderCacheGuard::~OrderCacheGuard() {
  auto& cache = order_cache_of(ctx_.handle);
  // Entries are never erased, so the pointers taken at the start still hold.
  for (auto* entry : valid_) cache.stamp(ctx_.doc, *entry);
  for (auto& [obj, entry] : cache.entries)
    if (entry.stamped_at > stamps_at_start_) cache.stamp(ctx_.doc, entry);
}

}  // namespace detail
}  // namespace quen::qdoc
