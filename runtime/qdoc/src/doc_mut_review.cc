// DocMut: named styles, tracked changes and comments.
#include <algorithm>

#include "blocks.h"
#include "layout.h"
#include "mut_helpers.h"
#include "order_cache.h"
#include "quen/qdoc/doc_mut.h"
#include "styles.h"

namespace quen::qdoc {

using automerge::ObjId;
using automerge::ObjType;

namespace {

Status put_str(MutCtx& ctx, const ObjId& obj, std::string_view key, std::string_view value) {
  detail::OrderCacheGuard guard(ctx);
  return layout::status_of(ctx.doc.put(obj, layout::key(key), std::string(value)));
}

struct ChangeRecord {
  ObjId map;
  ChangeKind kind;
  std::optional<TextRange> range;
};

Result<ChangeRecord> change_record(MutCtx& ctx, std::string_view id) {
  detail::OrderCacheGuard guard(ctx);
  auto map = mut::record(ctx, layout::kChanges, id);
  if (!map) return std::unexpected(map.error());
  ChangeRecord rec{*map, ChangeKind::Insertion, std::nullopt};
  if (layout::string_at(ctx.doc, *map, "kind").value_or("") == "deletion")
    rec.kind = ChangeKind::Deletion;
  auto block = layout::string_at(ctx.doc, *map, "block");
  auto region =
      layout::region_from_name(layout::string_at(ctx.doc, *map, "region").value_or("Body"));
  if (block && region) {
    auto mark = rec.kind == ChangeKind::Deletion ? layout::kDeletionMark : layout::kInsertionMark;
    rec.range = blocks::anchor(ctx.doc, *region, *block, mark, id);
  }
  return rec;
}

// Keeps or drops the change's text, removes its mark and its record.
Status settle_change(MutCtx& ctx, std::string_view id, bool keep_text) {
  detail::OrderCacheGuard guard(ctx);
  auto rec = change_record(ctx, id);
  if (!rec) return std::unexpected(rec.error());
  if (rec->range) {
    auto text = mut::region_text(ctx, rec->range->region, rec->range->block);
    if (!text) return std::unexpected(text.error());
    auto mark = rec->kind == ChangeKind::Deletion ? layout::kDeletionMark : layout::kInsertionMark;
    if (keep_text) {
      if (auto st = mut::unmark(ctx, *text, rec->range->start, rec->range->end, mark); !st)
        return st;
    } else {
      if (auto st =
              mut::splice(ctx, *text, rec->range->start, rec->range->end - rec->range->start, "");
          !st)
        return st;
    }
  }
  auto changes = layout::child(ctx.doc, ObjId::root(), layout::kChanges, ObjType::Map);
  return layout::status_of(ctx.doc.erase(*changes, layout::key(id)));
}

Result<ObjId> open_comment(MutCtx& ctx, std::string_view id) {
  detail::OrderCacheGuard guard(ctx);
  auto map = mut::record(ctx, layout::kComments, id);
  if (!map) return std::unexpected(map.error());
  if (layout::bool_at(ctx.doc, *map, "resolved").value_or(false))
    return fail("comment {} is resolved", id);
  return *map;
}

}  // namespace

Status DocMut::set_style(MutCtx& ctx, std::string_view style, const Attrs& props) {
  detail::OrderCacheGuard guard(ctx);
  return styles::set(ctx.doc, style, props);
}

Status DocMut::tombstone_style(MutCtx& ctx, std::string_view style) {
  detail::OrderCacheGuard guard(ctx);
  return styles::tombstone(ctx.doc, style);
}

std::optional<std::string> DocMut::track_change(MutCtx& ctx, Region region, std::string_view block,
                                                std::uint64_t start, std::uint64_t end,
                                                ChangeKind kind, std::string_view author,
                                                std::string_view date) {
  detail::OrderCacheGuard guard(ctx);
  auto text = mut::region_text(ctx, region, block);
  if (!text || start >= end || end > ctx.doc.length(*text)) return std::nullopt;
  auto changes = layout::ensure_map(ctx.doc, ObjId::root(), layout::kChanges);
  if (!changes) return std::nullopt;
  std::string id = ctx.ids.mint();
  auto map = ctx.doc.put_object(*changes, layout::key(id), ObjType::Map);
  if (!map) return std::nullopt;
  if (!put_str(ctx, *map, "kind", change_kind_name(kind)) ||
      !put_str(ctx, *map, "author", author) || !put_str(ctx, *map, "date", date) ||
      !put_str(ctx, *map, "region", region_name(region)) || !put_str(ctx, *map, "block", block))
    return std::nullopt;
  auto mark = kind == ChangeKind::Deletion ? layout::kDeletionMark : layout::kInsertionMark;
  if (!mut::mark(ctx, *text, start, end, mark, automerge::ScalarValue(id))) return std::nullopt;
  return id;
}

Status DocMut::accept_change(MutCtx& ctx, std::string_view change) {
  detail::OrderCacheGuard guard(ctx);
  auto rec = change_record(ctx, change);
  if (!rec) return std::unexpected(rec.error());
  return settle_change(ctx, change, rec->kind == ChangeKind::Insertion);
}

Status DocMut::reject_change(MutCtx& ctx, std::string_view change) {
  detail::OrderCacheGuard guard(ctx);
  auto rec = change_record(ctx, change);
  if (!rec) return std::unexpected(rec.error());
  return settle_change(ctx, change, rec->kind == ChangeKind::Deletion);
}

std::optional<std::string> DocMut::insert_comment(MutCtx& ctx, std::string_view author,
                                                  std::string_view date) {
  detail::OrderCacheGuard guard(ctx);
  auto comments = layout::ensure_map(ctx.doc, ObjId::root(), layout::kComments);
  if (!comments) return std::nullopt;
  std::string id = ctx.ids.mint();
  auto map = ctx.doc.put_object(*comments, layout::key(id), ObjType::Map);
  if (!map) return std::nullopt;
  if (!put_str(ctx, *map, "author", author) || !put_str(ctx, *map, "date", date))
    return std::nullopt;
  if (!ctx.doc.put(*map, layout::key("resolved"), false)) return std::nullopt;
  if (!ctx.doc.put_object(*map, layout::key("blocks"), ObjType::Map)) return std::nullopt;
  if (!ctx.doc.put_object(*map, layout::key("replies"), ObjType::List)) return std::nullopt;
  return id;
}

std::optional<std::string> DocMut::insert_comment_block(MutCtx& ctx, std::string_view comment,
                                                        std::optional<std::string_view> after,
                                                        std::string_view kind) {
  detail::OrderCacheGuard guard(ctx);
  auto map = open_comment(ctx, comment);
  if (!map) return std::nullopt;
  auto blocks = layout::ensure_map(ctx.doc, *map, "blocks");
  if (!blocks) return std::nullopt;
  return mut::insert_block(ctx, *blocks, after, kind);
}

Status DocMut::splice_comment_text(MutCtx& ctx, std::string_view comment, std::string_view block,
                                   std::uint64_t at, std::uint64_t del, std::string_view ins) {
  detail::OrderCacheGuard guard(ctx);
  auto map = open_comment(ctx, comment);
  if (!map) return std::unexpected(map.error());
  auto blocks = layout::child(ctx.doc, *map, "blocks", ObjType::Map);
  if (!blocks) return fail("comment {} has no body", comment);
  auto text = mut::block_text(ctx, *blocks, block);
  if (!text) return std::unexpected(text.error());
  return mut::splice(ctx, *text, at, del, ins);
}

Status DocMut::add_comment_mark(MutCtx& ctx, std::string_view block, std::uint64_t start,
                                std::uint64_t end, std::string_view comment) {
  detail::OrderCacheGuard guard(ctx);
  auto map = open_comment(ctx, comment);
  if (!map) return std::unexpected(map.error());
  auto text = mut::region_text(ctx, Region::Body, block);
  if (!text) return std::unexpected(text.error());
  if (auto st = put_str(ctx, *map, "anchor_block", block); !st) return st;
  return mut::mark(ctx, *text, start, end, layout::kCommentMark, automerge::ScalarValue(comment));
}

std::optional<std::string> DocMut::add_comment_reply(MutCtx& ctx, std::string_view comment,
                                                     std::string_view author, std::string_view date,
                                                     std::string_view text) {
  detail::OrderCacheGuard guard(ctx);
  auto map = open_comment(ctx, comment);
  if (!map) return std::nullopt;
  auto replies = layout::child(ctx.doc, *map, "replies", ObjType::List);
  if (!replies) {
    auto created = ctx.doc.put_object(*map, layout::key("replies"), ObjType::List);
    if (!created) return std::nullopt;
    replies = *created;
  }
  std::string id = ctx.ids.mint();
  auto reply = ctx.doc.insert_object(*replies, ctx.doc.length(*replies), ObjType::Map);
  if (!reply) return std::nullopt;
  if (!put_str(ctx, *reply, "id", id) || !put_str(ctx, *reply, "author", author) ||
      !put_str(ctx, *reply, "date", date))
    return std::nullopt;
  auto blocks = ctx.doc.put_object(*reply, layout::key("blocks"), ObjType::Map);
  if (!blocks) return std::nullopt;
  auto block = mut::insert_block(ctx, *blocks, std::nullopt, kParagraph);
  if (!block) return std::nullopt;
  auto body = mut::block_text(ctx, *blocks, *block);
  if (!body || !mut::splice(ctx, *body, 0, 0, text)) return std::nullopt;
  return id;
}

Status DocMut::remove_comment_reply(MutCtx& ctx, std::string_view comment, std::string_view reply) {
  detail::OrderCacheGuard guard(ctx);
  auto map = mut::record(ctx, layout::kComments, comment);
  if (!map) return std::unexpected(map.error());
  auto replies = layout::child(ctx.doc, *map, "replies", ObjType::List);
  if (!replies) return fail("comment {} has no replies", comment);
  auto items = ctx.doc.list_items(*replies);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].is_object) continue;
    if (layout::string_at(ctx.doc, items[i].obj_id, "id") == std::string(reply))
      return layout::status_of(ctx.doc.erase(*replies, automerge::Prop(i)));
  }
  return fail("comment {} has no reply {}", comment, reply);
}

Status DocMut::remove_comment_reply_list(MutCtx& ctx, std::string_view comment) {
  detail::OrderCacheGuard guard(ctx);
  auto map = mut::record(ctx, layout::kComments, comment);
  if (!map) return std::unexpected(map.error());
  if (!ctx.doc.get(*map, layout::key("replies"))) return {};
  return layout::status_of(ctx.doc.erase(*map, layout::key("replies")));
}

Status DocMut::tombstone_comment(MutCtx& ctx, std::string_view comment) {
  detail::OrderCacheGuard guard(ctx);
  auto map = open_comment(ctx, comment);
  if (!map) return std::unexpected(map.error());
  return layout::status_of(ctx.doc.put(*map, layout::key("resolved"), true));
}

}  // namespace quen::qdoc
