// DocMut: text, blocks, attributes and inline marks.
#include "layout.h"
#include "mut_helpers.h"
#include "order_cache.h"
#include "quen/qdoc/doc_mut.h"

namespace quen::qdoc {

using automerge::ObjId;
using automerge::ObjType;

Status DocMut::splice_text(MutCtx& ctx, std::string_view block, std::uint64_t at, std::uint64_t del,
                           std::string_view ins) {
  detail::OrderCacheGuard guard(ctx);
  return splice_text_in(ctx, Region::Body, block, at, del, ins);
}

Status DocMut::splice_text_in(MutCtx& ctx, Region region, std::string_view block, std::uint64_t at,
                              std::uint64_t del, std::string_view ins) {
  detail::OrderCacheGuard guard(ctx);
  auto text = mut::region_text(ctx, region, block);
  if (!text) return std::unexpected(text.error());
  return mut::splice(ctx, *text, at, del, ins);
}

std::optional<ObjId> DocMut::text_obj(MutCtx& ctx, std::string_view block) {
  detail::OrderCacheGuard guard(ctx);
  return region_text_obj(ctx, Region::Body, block);
}

std::optional<ObjId> DocMut::region_text_obj(MutCtx& ctx, Region region, std::string_view block) {
  detail::OrderCacheGuard guard(ctx);
  auto text = mut::region_text(ctx, region, block);
  if (!text) return std::nullopt;
  return *text;
}

std::optional<std::string> DocMut::insert_block(MutCtx& ctx, std::optional<std::string_view> after,
                                                std::string_view kind) {
  detail::OrderCacheGuard guard(ctx);
  return insert_block_in(ctx, Region::Body, after, kind);
}

std::optional<std::string> DocMut::insert_block_in(MutCtx& ctx, Region region,
                                                   std::optional<std::string_view> after,
                                                   std::string_view kind) {
  detail::OrderCacheGuard guard(ctx);
  auto blocks = mut::region_map(ctx, region);
  if (!blocks) return std::nullopt;
  return mut::insert_block(ctx, *blocks, after, kind);
}

Status DocMut::tombstone_block_in(MutCtx& ctx, Region region, std::string_view block) {
  detail::OrderCacheGuard guard(ctx);
  auto blocks = mut::region_map(ctx, region);
  if (!blocks) return std::unexpected(blocks.error());
  return mut::erase_block(ctx, *blocks, block);
}

Status DocMut::set_kind(MutCtx& ctx, std::string_view block, std::string_view kind) {
  detail::OrderCacheGuard guard(ctx);
  return set_kind_in(ctx, Region::Body, block, kind);
}

Status DocMut::set_kind_in(MutCtx& ctx, Region region, std::string_view block,
                           std::string_view kind) {
  detail::OrderCacheGuard guard(ctx);
  auto blocks = mut::region_map(ctx, region);
  if (!blocks) return std::unexpected(blocks.error());
  auto map = mut::block_map(ctx, *blocks, block);
  if (!map) return std::unexpected(map.error());
  return layout::status_of(ctx.doc.put(*map, layout::key(layout::kKind), std::string(kind)));
}

Status DocMut::stage_attr(MutCtx& ctx, Region region, std::string_view block, std::string_view key,
                          const AttrValue& value) {
  detail::OrderCacheGuard guard(ctx);
  auto blocks = mut::region_map(ctx, region);
  if (!blocks) return std::unexpected(blocks.error());
  auto map = mut::block_map(ctx, *blocks, block);
  if (!map) return std::unexpected(map.error());
  auto attrs = layout::ensure_map(ctx.doc, *map, layout::kAttrs);
  if (!attrs) return std::unexpected(attrs.error());
  return layout::status_of(ctx.doc.put(*attrs, layout::key(key), layout::to_scalar(value)));
}

Status DocMut::remove_attr(MutCtx& ctx, Region region, std::string_view block,
                           std::string_view key) {
  detail::OrderCacheGuard guard(ctx);
  auto blocks = mut::region_map(ctx, region);
  if (!blocks) return std::unexpected(blocks.error());
  auto map = mut::block_map(ctx, *blocks, block);
  if (!map) return std::unexpected(map.error());
  auto attrs = layout::child(ctx.doc, *map, layout::kAttrs, ObjType::Map);
  if (!attrs || !ctx.doc.get(*attrs, layout::key(key))) return {};
  return layout::status_of(ctx.doc.erase(*attrs, layout::key(key)));
}

Status DocMut::stage_mark(MutCtx& ctx, Region region, std::string_view block, std::uint64_t start,
                          std::uint64_t end, std::string_view name, const AttrValue& value) {
  detail::OrderCacheGuard guard(ctx);
  auto text = mut::region_text(ctx, region, block);
  if (!text) return std::unexpected(text.error());
  return stage_mark(ctx, *text, start, end, name, value);
}

Status DocMut::stage_mark(MutCtx& ctx, const ObjId& text, std::uint64_t start, std::uint64_t end,
                          std::string_view name, const AttrValue& value) {
  detail::OrderCacheGuard guard(ctx);
  if (ctx.doc.object_type(text) != ObjType::Text) return fail("not a text object");
  return mut::mark(ctx, text, start, end, name, layout::to_scalar(value));
}

Status DocMut::remove_mark(MutCtx& ctx, std::string_view block, std::uint64_t start,
                           std::uint64_t end, std::string_view name) {
  detail::OrderCacheGuard guard(ctx);
  return remove_mark_in(ctx, Region::Body, block, start, end, name);
}

Status DocMut::remove_mark_in(MutCtx& ctx, Region region, std::string_view block,
                              std::uint64_t start, std::uint64_t end, std::string_view name) {
  detail::OrderCacheGuard guard(ctx);
  auto text = mut::region_text(ctx, region, block);
  if (!text) return std::unexpected(text.error());
  return mut::unmark(ctx, *text, start, end, name);
}

}  // namespace quen::qdoc
