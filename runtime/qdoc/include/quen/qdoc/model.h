#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/base/error.h"
#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/id_gen.h"
#include "quen/qdoc/reading.h"
#include "quen/qdoc/types.h"

// Reading a word-processor document, and creating one.
//
// Layout (root map of the CRDT document):
//   "schema"     the string "qdoc"; "schema_version" the integer 1
//   "body"       the Body's block map;  "header", "footer" the Header's and Footer's block maps
//   block map    block id -> block map {"order": bytes, "kind": str, "text": text, "attrs": map}
//   "styles"     style name -> map of properties (+ "deleted": true once deleted)
//   "comments"   comment id -> {"author", "date", "resolved": bool, "anchor_block": str,
//                               "blocks": block map, "replies": list of
//                               {"id", "author", "date", "blocks": block map}}
//   "changes"    change id -> {"kind": "insertion"|"deletion", "author", "date",
//                              "region": "Body"|"Header"|"Footer", "block": str}
//   "notes"      note id -> {"marker", "region", "block", "blocks": block map}
//   "bookmarks"  name -> {"region", "block", "start": int, "end": int}
//   "fields"     field id -> {"kind": "page-number", "region", "block"}
//   "meta"       key -> string
//   "blobs"      lower-case hex SHA-256 -> bytes
//   "runs"       list of run records (history_source::runs)
// Anchors live in the text as marks: "comment" = comment id, "insertion"/"deletion" = change
// id, "note" and "field" = their ids over their placeholder character.
namespace quen::qdoc::model {

// Opens a document under the word-processor schema: the root carries the schema marker and a
// "body" map. Fails with a message naming what is missing otherwise.
Result<DocMut> open(const automerge::Document& doc);

// Writes the layout into an empty document (schema marker, the three regions, the six built-in
// styles, empty maps for everything else) and commits it as the document's first change with
// the message "create a word-processor document". Fails when the root is not empty.
Result<DocMut> create(automerge::Document& doc);

// A new document with the layout, authored by `actor`.
Result<automerge::Document> new_document(const automerge::ActorId& actor);

// Everything the adapter reads, in one pass; `reading` says how much of the regions' blocks.
View materialize(const automerge::Document& doc, const DocMut& handle, const Reading& reading = {});
// Everything of the view but the regions (comments, changes, notes, fields, bookmarks, styles,
// meta), read into `view`, whose regions must be read already: records sort by where their
// anchors lie among the regions' blocks.
void materialize_records(const automerge::Document& doc, View& view);
// One region's blocks in document order (empty when the region's map is missing).
std::vector<Block> materialize_region(const automerge::Document& doc, const DocMut& handle,
                                      Region region, const Reading& reading = {});
// Body block ids in document order.
std::vector<std::string> blocks_in_order(const automerge::Document& doc, const DocMut& handle);
// The id of the first Body block in document order, or none when the Body is empty.
std::optional<std::string> first_block(const automerge::Document& doc, const DocMut& handle);
// A Body block's text, or none when there is no such block.
std::optional<std::string> block_text(const automerge::Document& doc, const DocMut& handle,
                                      std::string_view block);

// Ids of the named styles that have not been deleted, in byte order.
std::vector<std::string> style_ids(const automerge::Document& doc, const DocMut& handle);
bool style_is_tombstoned(const automerge::Document& doc, const DocMut& handle,
                         std::string_view style);

// The comment's anchor (block and range of its "comment" mark), or none. Also answers for a
// comment that was just resolved, so that its mark and replies can be cleaned up.
std::optional<TextRange> comment_range(const automerge::Document& doc, const DocMut& handle,
                                       std::string_view comment);
std::vector<std::string> comment_reply_ids(const automerge::Document& doc, const DocMut& handle,
                                           std::string_view comment);
// Ids of the open comments, in the view's order.
std::vector<std::string> comment_ids(const automerge::Document& doc, const DocMut& handle);

// Every tracked change id, in the view's order.
std::vector<std::string> change_ids(const automerge::Document& doc, const DocMut& handle);
// The block a change lies in and its current character range, or none.
std::optional<TextRange> change_range(const automerge::Document& doc, const DocMut& handle,
                                      std::string_view change);

// The region's block map ("body", "header" or "footer" of the root), or none.
std::optional<automerge::ObjId> region_obj(const automerge::Document& doc, const DocMut& handle,
                                           Region region);
// The block's map inside a region's block map, or none.
std::optional<automerge::ObjId> block_obj(const automerge::Document& doc,
                                          const automerge::ObjId& region_map,
                                          std::string_view block);

std::optional<std::string> meta_str(const automerge::Document& doc, const DocMut& handle,
                                    std::string_view key);

// An id generator seeded from the document's actor.
IdGen seeded_id_gen(const automerge::Document& doc, const DocMut& handle);

}  // namespace quen::qdoc::model
