#pragma once

// Internal: reading block maps (a region, a comment's or a note's body) and locating anchors.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/reading.h"
#include "quen/qdoc/types.h"

namespace quen::qdoc {

// Builds handles; the only way besides model::open.
class DocMutAccess {
 public:
  static DocMut make(automerge::ObjId body) { return DocMut(std::move(body)); }
  static const std::shared_ptr<detail::OrderCache>& cache(const DocMut& handle) {
    return handle.order_cache_;
  }
};

namespace blocks {

// One block map entry as read, with the objects it lives in, so that a reader kept current from
// change reports can tell which block a changed object belongs to.
struct ReadBlock {
  Block block;
  bool has_order = false;                 // an empty key still counts as one
  automerge::ObjId map;                   // the block's own map
  std::optional<automerge::ObjId> attrs;  // its attributes map, when read
  std::optional<automerge::ObjId> text;   // its text object, when its text was read
};
std::optional<ReadBlock> read_entry(const automerge::Document& doc,
                                    const automerge::ObjId& block_map, std::string_view id,
                                    const model::Reading& reading);

// Document order of blocks: keyed blocks by key, ties by id; blocks without a key last by id.
bool order_before(bool a_has_order, std::string_view a_order, std::string_view a_id,
                  bool b_has_order, std::string_view b_order, std::string_view b_id);

// One block map entry, or none when the entry is not a map. `reading` says whether its text
// and marks are read.
std::optional<Block> read(const automerge::Document& doc, const automerge::ObjId& block_map,
                          std::string_view id, const model::Reading& reading = {});

// Every block of a block map in document order: by "order" key, ties by id; blocks without a
// key after all others, by id. The text objects read are recorded under `region` when the
// reading asks for them.
std::vector<Block> read_all(const automerge::Document& doc, const automerge::ObjId& block_map,
                            const model::Reading& reading = {}, Region region = Region::Body);

struct OrderEntry {
  std::string id;
  std::string order;
  bool has_order = false;
};
// Ids and keys only, in document order.
std::vector<OrderEntry> order_of(const automerge::Document& doc, const automerge::ObjId& block_map);
// One block's id and key; none when the map has no block `id`.
std::optional<OrderEntry> order_entry(const automerge::Document& doc,
                                      const automerge::ObjId& block_map, std::string_view id);
// The first entry of order_of, found without ordering the others; none for an empty map.
std::optional<OrderEntry> first_of(const automerge::Document& doc,
                                   const automerge::ObjId& block_map);

// The span of every mark named `name` whose value is the string `value`, merged (smallest start
// to largest end), or none.
std::optional<std::pair<std::uint64_t, std::uint64_t>> mark_span(const automerge::Document& doc,
                                                                 const automerge::ObjId& text,
                                                                 std::string_view name,
                                                                 std::string_view value);

// The text object of a block in a block map, or none.
std::optional<automerge::ObjId> text_of(const automerge::Document& doc,
                                        const automerge::ObjId& block_map, std::string_view id);

// Where a text anchor of a record lies: region and block from the record, range from the mark.
std::optional<TextRange> anchor(const automerge::Document& doc, Region region,
                                std::string_view block, std::string_view mark_name,
                                std::string_view record_id);

}  // namespace blocks
}  // namespace quen::qdoc
