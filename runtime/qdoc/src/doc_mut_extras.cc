// DocMut: notes, bookmarks, fields, blobs and meta strings.
#include <algorithm>

#include "layout.h"
#include "mut_helpers.h"
#include "order_cache.h"
#include "quen/qdoc/blobstore.h"
#include "quen/qdoc/doc_mut.h"

namespace quen::qdoc {

using automerge::ObjId;
using automerge::ObjType;

namespace {

// Writes a plain string scalar, not a text object; true only when the put succeeds.
bool put_plain_str(MutCtx& ctx, const ObjId& obj, std::string_view key, std::string_view value) {
  return ctx.doc.put(obj, layout::key(key), std::string(value)).has_value();
}

// Inserts the placeholder character at `at` (clamped) and marks it with `mark_name` = `id`.
bool place_anchor(MutCtx& ctx, const ObjId& text, std::uint64_t at, std::string_view mark_name,
                  std::string_view id) {
  // A position past the end goes to the end: with a length of 5, 9 becomes 5.
  at = std::min<std::uint64_t>(at, ctx.doc.length(text));
  if (!mut::splice(ctx, text, at, 0, layout::kPlaceholder)) return false;
  // The mark starts at the inserted placeholder and runs one character, [at, at+1).
  return mut::mark(ctx, text, at, at + 1, mark_name, automerge::ScalarValue(id)).has_value();
}

// A record in a root map that names where its anchor lies.
std::optional<ObjId> anchored_record(MutCtx& ctx, std::string_view root_key, std::string_view id,
                                     Region region, std::string_view block) {
  detail::OrderCacheGuard guard(ctx);
  // Creates the root map under `root_key` when the document has none yet.
  auto records = layout::ensure_map(ctx.doc, ObjId::root(), root_key);
  if (!records) return std::nullopt;
  // A record already under this id is replaced by a new, empty map.
  auto map = ctx.doc.put_object(*records, layout::key(id), ObjType::Map);
  if (!map) return std::nullopt;
  // The region is stored by its name, next to the block id the anchor lies in.
  if (!put_plain_str(ctx, *map, "region", region_name(region)) ||
      !put_plain_str(ctx, *map, "block", block))
    return std::nullopt;
  return *map;
}

}  // namespace

std::optional<std::string> DocMut::insert_note(MutCtx& ctx, Region region, std::string_view block,
                                               std::uint64_t at, std::string_view marker,
                                               std::string_view text) {
  detail::OrderCacheGuard guard(ctx);
  // The target text is looked up before anything is written, so a missing block fails with nothing
  // changed.
  auto target = mut::region_text(ctx, region, block);
  if (!target) return std::nullopt;
  std::string id = ctx.ids.mint();
  auto map = anchored_record(ctx, layout::kNotes, id, region, block);
  if (!map || !put_plain_str(ctx, *map, "marker", marker)) return std::nullopt;
  // The note's body is its own block map, under "blocks" in the note record.
  auto blocks = ctx.doc.put_object(*map, layout::key("blocks"), ObjType::Map);
  if (!blocks) return std::nullopt;
  auto body_block = mut::insert_block(ctx, *blocks, std::nullopt, kParagraph);
  if (!body_block) return std::nullopt;
  auto body = mut::block_text(ctx, *blocks, *body_block);
  // The note's text goes at the start of the new block's empty text.
  if (!body || !mut::splice(ctx, *body, 0, 0, text)) return std::nullopt;
  // The anchor is placed last, after the record and the body exist.
  if (!place_anchor(ctx, *target, at, layout::kNoteMark, id)) return std::nullopt;
  return id;
}

Status DocMut::set_bookmark(MutCtx& ctx, std::string_view name, Region region,
                            std::string_view block, std::uint64_t start, std::uint64_t end) {
  detail::OrderCacheGuard guard(ctx);
  // Both checks run before anything is read or written. A range where start equals end is allowed.
  if (name.empty()) return fail("a bookmark needs a name");
  if (start > end) return fail("bookmark {} ends before it starts", name);
  // The block's own error is passed through unchanged.
  if (auto text = mut::region_text(ctx, region, block); !text) return std::unexpected(text.error());
  auto map = anchored_record(ctx, layout::kBookmarks, name, region, block);
  if (!map) return fail("could not write bookmark {}", name);
  auto put_int = [&](std::string_view key, std::uint64_t v) {
    // Positions are stored as signed 64-bit integers.
    return ctx.doc.put(*map, layout::key(key), static_cast<std::int64_t>(v)).has_value();
  };
  if (!put_int("start", start) || !put_int("end", end))
    return fail("could not write bookmark {}", name);
  return {};
}

Status DocMut::remove_bookmark(MutCtx& ctx, std::string_view name) {
  detail::OrderCacheGuard guard(ctx);
  auto records = layout::child(ctx.doc, ObjId::root(), layout::kBookmarks, ObjType::Map);
  // Fails, erasing nothing, when there is no bookmarks map or no entry by this name.
  if (!records || !ctx.doc.get(*records, layout::key(name))) return fail("no bookmark {}", name);
  return layout::status_of(ctx.doc.erase(*records, layout::key(name)));
}

std::optional<std::string> DocMut::insert_page_number_field(MutCtx& ctx, Region region,
                                                            std::string_view block,
                                                            std::uint64_t at) {
  detail::OrderCacheGuard guard(ctx);
  auto target = mut::region_text(ctx, region, block);
  if (!target) return std::nullopt;
  std::string id = ctx.ids.mint();
  auto map = anchored_record(ctx, layout::kFields, id, region, block);
  // A field record holds its kind next to where it lies, and no body.
  if (!map || !put_plain_str(ctx, *map, "kind", "page-number")) return std::nullopt;
  if (!place_anchor(ctx, *target, at, layout::kFieldMark, id)) return std::nullopt;
  return id;
}

std::optional<std::string> DocMut::put_blob(MutCtx& ctx, std::span<const std::uint8_t> bytes) {
  detail::OrderCacheGuard guard(ctx);
  // Empty bytes are refused before anything is hashed or stored.
  if (bytes.empty()) return std::nullopt;
  // The bytes also go into this process's local store, where blobstore::get can find them by hash.
  std::string hash = blobstore::put(bytes);
  auto blobs = layout::ensure_map(ctx.doc, ObjId::root(), layout::kBlobs);
  if (!blobs) return std::nullopt;
  // Content-addressed: the same hash always holds the same bytes, so an existing entry stays.
  if (!ctx.doc.get(*blobs, layout::key(hash))) {
    automerge::Bytes copy(bytes.begin(), bytes.end());
    if (!ctx.doc.put(*blobs, layout::key(hash), std::move(copy))) return std::nullopt;
  }
  // The hash is returned whether or not the entry was new.
  return hash;
}

Status DocMut::set_meta_str(MutCtx& ctx, std::string_view key, std::string_view text) {
  detail::OrderCacheGuard guard(ctx);
  // Creates the root meta map when it is missing; its error is returned as it comes.
  auto meta = layout::ensure_map(ctx.doc, ObjId::root(), layout::kMeta);
  if (!meta) return std::unexpected(meta.error());
  // Stores a plain string and replaces any value already under `key`.
  return layout::status_of(ctx.doc.put(*meta, layout::key(key), std::string(text)));
}

}  // namespace quen::qdoc
