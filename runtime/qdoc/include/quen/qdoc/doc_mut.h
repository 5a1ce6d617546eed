#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <automerge/automerge.h>

#include "quen/base/error.h"
#include "quen/qdoc/id_gen.h"
#include "quen/qdoc/types.h"

namespace quen::qdoc {

class DocMut;
namespace detail {
struct OrderCache;
}

// What every mutation is given: the document, the handle `model::open` returned for it, and the
// id generator (`model::seeded_id_gen`) that names new blocks, comments and tables.
struct MutCtx {
  automerge::Document& doc;
  const DocMut& handle;
  IdGen& ids;
};

// The handle of an opened word-processor document, and the mutations of its content.
//
// The mutations write into the document's open transaction; none of them commits. Offsets and
// lengths are characters (Unicode scalar values); offsets past the end of a text are clamped to
// it and deletions to what is left. Calls that name a block, comment, change or style that does
// not exist fail (Status) or yield none and write nothing.
class DocMut {
 public:
  // The Body's block map (the root's "body").
  const automerge::ObjId& body() const { return body_; }

  // --- text ---
  static Status splice_text(MutCtx& ctx, std::string_view block, std::uint64_t at,
                            std::uint64_t del, std::string_view ins);
  static Status splice_text_in(MutCtx& ctx, Region region, std::string_view block, std::uint64_t at,
                               std::uint64_t del, std::string_view ins);
  // The block's text object, or none.
  static std::optional<automerge::ObjId> text_obj(MutCtx& ctx, std::string_view block);
  static std::optional<automerge::ObjId> region_text_obj(MutCtx& ctx, Region region,
                                                         std::string_view block);

  // --- blocks ---
  // Inserts an empty block of `kind` right after `after` (none: at the start of the region) and
  // returns its id; none when `after` is not a block of the region.
  static std::optional<std::string> insert_block(MutCtx& ctx, std::optional<std::string_view> after,
                                                 std::string_view kind);
  static std::optional<std::string> insert_block_in(MutCtx& ctx, Region region,
                                                    std::optional<std::string_view> after,
                                                    std::string_view kind);
  // The block leaves the document.
  static Status tombstone_block_in(MutCtx& ctx, Region region, std::string_view block);
  // Sets a Body block's kind; set_kind_in for any region.
  static Status set_kind(MutCtx& ctx, std::string_view block, std::string_view kind);
  static Status set_kind_in(MutCtx& ctx, Region region, std::string_view block,
                            std::string_view kind);
  // Records an attribute change and writes the value into the block's "attrs" map, keeping its
  // kind (bool, integer, float, string). Writing the same value again afterwards is harmless.
  static Status stage_attr(MutCtx& ctx, Region region, std::string_view block, std::string_view key,
                           const AttrValue& value);
  static Status remove_attr(MutCtx& ctx, Region region, std::string_view block,
                            std::string_view key);

  // --- inline marks ---
  // Records a mark change and writes the mark over [start, end) of the block's text (or of the
  // given text object). An empty range writes nothing.
  static Status stage_mark(MutCtx& ctx, Region region, std::string_view block, std::uint64_t start,
                           std::uint64_t end, std::string_view name, const AttrValue& value);
  static Status stage_mark(MutCtx& ctx, const automerge::ObjId& text, std::uint64_t start,
                           std::uint64_t end, std::string_view name, const AttrValue& value);
  // Removes the mark `name` from [start, end) of a Body block (remove_mark_in: any region).
  static Status remove_mark(MutCtx& ctx, std::string_view block, std::uint64_t start,
                            std::uint64_t end, std::string_view name);
  static Status remove_mark_in(MutCtx& ctx, Region region, std::string_view block,
                               std::uint64_t start, std::uint64_t end, std::string_view name);

  // --- named styles ---
  // Sets each property of `props` on the style, creating the style when it does not exist.
  static Status set_style(MutCtx& ctx, std::string_view style, const Attrs& props);
  // Deletes the style (it stays recorded as deleted). Built-in styles are refused.
  static Status tombstone_style(MutCtx& ctx, std::string_view style);

  // --- tracked changes ---
  // Records [start, end) of a block as a tracked insertion or deletion and returns its id.
  static std::optional<std::string> track_change(MutCtx& ctx, Region region, std::string_view block,
                                                 std::uint64_t start, std::uint64_t end,
                                                 ChangeKind kind, std::string_view author,
                                                 std::string_view date);
  // Accepting an insertion keeps its text, accepting a deletion removes it; rejecting does the
  // opposite. Either way the change is gone afterwards.
  static Status accept_change(MutCtx& ctx, std::string_view change);
  static Status reject_change(MutCtx& ctx, std::string_view change);

  // --- comments ---
  static std::optional<std::string> insert_comment(MutCtx& ctx, std::string_view author,
                                                   std::string_view date);
  // Adds a body block to a comment (after `after`, none: first) and returns its id.
  static std::optional<std::string> insert_comment_block(MutCtx& ctx, std::string_view comment,
                                                         std::optional<std::string_view> after,
                                                         std::string_view kind);
  static Status splice_comment_text(MutCtx& ctx, std::string_view comment, std::string_view block,
                                    std::uint64_t at, std::uint64_t del, std::string_view ins);
  // Anchors the comment on [start, end) of a Body block with a "comment" mark.
  static Status add_comment_mark(MutCtx& ctx, std::string_view block, std::uint64_t start,
                                 std::uint64_t end, std::string_view comment);
  // Appends a reply (one paragraph holding `text`) and returns its id.
  static std::optional<std::string> add_comment_reply(MutCtx& ctx, std::string_view comment,
                                                      std::string_view author,
                                                      std::string_view date, std::string_view text);
  static Status remove_comment_reply(MutCtx& ctx, std::string_view comment, std::string_view reply);
  // Deletes the comment's (now empty or not) reply list.
  static Status remove_comment_reply_list(MutCtx& ctx, std::string_view comment);
  // Closes the comment: it is no longer listed, its id no longer names an open comment.
  static Status tombstone_comment(MutCtx& ctx, std::string_view comment);

  // --- notes, bookmarks, fields ---
  // Inserts a note marker character at the offset and a note holding `text`; returns its id.
  static std::optional<std::string> insert_note(MutCtx& ctx, Region region, std::string_view block,
                                                std::uint64_t at, std::string_view marker,
                                                std::string_view text);
  static Status set_bookmark(MutCtx& ctx, std::string_view name, Region region,
                             std::string_view block, std::uint64_t start, std::uint64_t end);
  static Status remove_bookmark(MutCtx& ctx, std::string_view name);
  // Inserts a page-number field (one placeholder character U+FFFC carrying a "field" mark) at
  // the offset and returns the field's id.
  static std::optional<std::string> insert_page_number_field(MutCtx& ctx, Region region,
                                                             std::string_view block,
                                                             std::uint64_t at);

  // --- blobs and meta ---
  // Stores the bytes in the document under their content hash (lower-case hex SHA-256) and in
  // the local blob store; returns the hash, or none for an empty byte list.
  static std::optional<std::string> put_blob(MutCtx& ctx, std::span<const std::uint8_t> bytes);
  static Status set_meta_str(MutCtx& ctx, std::string_view key, std::string_view text);

 private:
  friend class DocMutAccess;
  explicit DocMut(automerge::ObjId body);
  automerge::ObjId body_;
  // Block order of the maps this handle has inserted into, kept while only this handle writes,
  // so that inserting block after block does not re-read the whole region each time.
  std::shared_ptr<detail::OrderCache> order_cache_;
};

}  // namespace quen::qdoc
