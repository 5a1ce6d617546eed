#include "mut_helpers.h"

#include <algorithm>

#include "blocks.h"
#include "layout.h"
#include "order_cache.h"
#include "order_key.h"

namespace quen::qdoc::mut {

using automerge::ObjId;
using automerge::ObjType;

Result<ObjId> region_map(MutCtx& ctx, Region region) {
  if (region == Region::Body) return ctx.handle.body();
  auto map = layout::child(ctx.doc, ObjId::root(), layout::region_key(region), ObjType::Map);
  if (!map) return fail("the document has no {} block map", layout::region_key(region));
  return *map;
}

Result<ObjId> block_map(MutCtx& ctx, const ObjId& blocks, std::string_view block) {
  auto map = layout::child(ctx.doc, blocks, block, ObjType::Map);
  if (!map) return fail("no block {}", block);
  return *map;
}

Result<ObjId> block_text(MutCtx& ctx, const ObjId& blocks, std::string_view block) {
  auto map = block_map(ctx, blocks, block);
  if (!map) return std::unexpected(map.error());
  if (auto text = layout::child(ctx.doc, *map, layout::kText, ObjType::Text)) return *text;
  auto plain = layout::string_at(ctx.doc, *map, layout::kText).value_or("");
  auto text = ctx.doc.put_object(*map, layout::key(layout::kText), ObjType::Text);
  if (!text) return std::unexpected(layout::error_of(text.error()));
  if (!plain.empty()) {
    if (auto st = ctx.doc.splice_text(*text, 0, 0, plain); !st)
      return std::unexpected(layout::error_of(st.error()));
  }
  return *text;
}

Result<ObjId> region_text(MutCtx& ctx, Region region, std::string_view block) {
  auto blocks = region_map(ctx, region);
  if (!blocks) return std::unexpected(blocks.error());
  return block_text(ctx, *blocks, block);
}

std::optional<std::string> insert_block(MutCtx& ctx, const ObjId& blocks,
                                        std::optional<std::string_view> after,
                                        std::string_view kind) {
  detail::OrderCacheGuard guard(ctx);
  auto& cache = detail::order_cache_of(ctx.handle);
  auto& entry = cache.fresh(ctx.doc, blocks);
  auto& order = entry.order;
  std::string before_key;
  std::optional<std::string> after_key;
  if (after) {
    auto block = blocks::order_entry(ctx.doc, blocks, *after);
    if (!block) return std::nullopt;
    if (block->has_order) {
      if (auto next = order.key_after(block->order, block->id)) after_key = std::string(*next);
      before_key = std::move(block->order);
    } else if (auto last = order.last_key()) {
      // A block without a key sorts last; a block after it can only go after every key.
      before_key = *last;
    }
  } else if (auto first = order.first_key()) {
    after_key = std::string(*first);
  }
  std::string key = order_key::between(before_key, after_key, order_key::random_jitter());

  std::string id = ctx.ids.mint();
  auto map = ctx.doc.put_object(blocks, layout::key(id), ObjType::Map);
  if (!map) return std::nullopt;
  automerge::Bytes key_bytes(key.begin(), key.end());
  bool written = ctx.doc.put(*map, layout::key(layout::kOrder), std::move(key_bytes)) &&
                 ctx.doc.put(*map, layout::key(layout::kKind), std::string(kind)) &&
                 ctx.doc.put_object(*map, layout::key(layout::kText), ObjType::Text) &&
                 ctx.doc.put_object(*map, layout::key(layout::kAttrs), ObjType::Map);
  order.add(std::move(key), id);
  cache.stamp(ctx.doc, entry);
  if (!written) return std::nullopt;
  return id;
}

Status erase_block(MutCtx& ctx, const ObjId& blocks, std::string_view block) {
  detail::OrderCacheGuard guard(ctx);
  auto& cache = detail::order_cache_of(ctx.handle);
  auto& entry = cache.fresh(ctx.doc, blocks);
  auto known = blocks::order_entry(ctx.doc, blocks, block);
  if (!known) return fail("no block {}", block);
  auto st = layout::status_of(ctx.doc.erase(blocks, layout::key(block)));
  if (known->has_order) entry.order.erase(known->order, block);
  cache.stamp(ctx.doc, entry);
  return st;
}

Status splice(MutCtx& ctx, const ObjId& text, std::uint64_t at, std::uint64_t del,
              std::string_view ins) {
  std::uint64_t length = ctx.doc.length(text);
  at = std::min(at, length);
  del = std::min(del, length - at);
  if (del == 0 && ins.empty()) return {};
  return layout::status_of(ctx.doc.splice_text(text, at, del, ins));
}

automerge::Expand expand_for(std::string_view name) {
  static constexpr std::string_view kFixed[] = {"link",
                                                "author",
                                                layout::kCommentMark,
                                                layout::kInsertionMark,
                                                layout::kDeletionMark,
                                                layout::kNoteMark,
                                                layout::kFieldMark};
  for (auto fixed : kFixed)
    if (fixed == name) return automerge::Expand::None;
  return automerge::Expand::After;
}

Status mark(MutCtx& ctx, const ObjId& text, std::uint64_t start, std::uint64_t end,
            std::string_view name, const automerge::ScalarValue& value) {
  std::uint64_t length = ctx.doc.length(text);
  end = std::min(end, length);
  if (start >= end) return {};
  automerge::Mark m{start, end, std::string(name), value};
  return layout::status_of(ctx.doc.mark(text, m, expand_for(name)));
}

Status unmark(MutCtx& ctx, const ObjId& text, std::uint64_t start, std::uint64_t end,
              std::string_view name) {
  std::uint64_t length = ctx.doc.length(text);
  end = std::min(end, length);
  if (start >= end) return {};
  return layout::status_of(ctx.doc.unmark(text, name, start, end, expand_for(name)));
}

Result<ObjId> record(MutCtx& ctx, std::string_view root_key, std::string_view id) {
  auto map = layout::child(ctx.doc, ObjId::root(), root_key, ObjType::Map);
  if (!map) return fail("no {} in the document", root_key);
  auto rec = layout::child(ctx.doc, *map, id, ObjType::Map);
  if (!rec) return fail("no {} record {}", root_key, id);
  return *rec;
}

}  // namespace quen::qdoc::mut
