/*
 * Reads the blocks of a block map out of an automerge document and puts them in document order.
 * Keyed blocks come first, by their order key, ties by id, and blocks without a key follow by id.
 * `read_entry` reads one block entry and keeps the objects it came from. `read_all` reads every
 * entry, then sorts small keys rather than the blocks. `order_of` and `first_of` read only ids and
 * keys. `mark_span`, `text_of` and `anchor` find the range of a record's mark inside a block's
 * text.
 */
#include "blocks.h"

#include <algorithm>

#include "layout.h"

namespace quen::qdoc::blocks {

using automerge::ObjId;
using automerge::ObjType;

namespace {

// Applies the same rule as order_before. Two unkeyed entries both have an empty `order`, so their
// ids decide.
bool order_less(const OrderEntry& a, const OrderEntry& b) {
  // A keyed entry sorts before an unkeyed one, whatever their keys.
  if (a.has_order != b.has_order) return a.has_order;
  if (a.order != b.order) return a.order < b.order;
  return a.id < b.id;
}

// Empty marks and null-valued marks are dropped. The rest are sorted by start, then end, then
// name, and the stable sort keeps document order among full ties.
std::vector<InlineMark> read_marks(const automerge::Document& doc, const ObjId& text) {
  std::vector<InlineMark> out;
  for (const auto& mark : doc.marks(text)) {
    if (mark.start >= mark.end) continue;
    auto value = layout::from_scalar(mark.value);
    if (!value) continue;  // null: the mark was cleared there
    out.push_back(InlineMark{mark.name, std::move(*value), mark.start, mark.end});
  }
  std::stable_sort(out.begin(), out.end(), [](const InlineMark& a, const InlineMark& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end < b.end;
    return a.name < b.name;
  });
  return out;
}

// The attributes map of a block, read into `into`; the map's object, when there is one.
std::optional<ObjId> read_attrs(const automerge::Document& doc, const ObjId& block, Attrs& into) {
  // With no attributes map, `into` is left untouched and none is returned.
  auto attrs = layout::child(doc, block, layout::block_props().attrs, ObjType::Map);
  if (!attrs) return std::nullopt;
  for (const auto& key : doc.keys(*attrs)) {
    auto value = layout::scalar(doc, *attrs, automerge::Prop(key));
    // Keys for which no scalar value is read are skipped, as are values from_scalar gives nothing
    // for.
    if (!value) continue;
    if (auto converted = layout::from_scalar(*value)) into.emplace(key, *converted);
  }
  return attrs;
}

}  // namespace

bool order_before(bool a_has_order, std::string_view a_order, std::string_view a_id,
                  bool b_has_order, std::string_view b_order, std::string_view b_id) {
  if (a_has_order != b_has_order) return a_has_order;
  if (int c = a_order.compare(b_order); c != 0) return c < 0;
  return a_id < b_id;
}

// Reads a block map entry with one lookup of the entry and one of each of its keys.
std::optional<ReadBlock> read_entry(const automerge::Document& doc, const ObjId& block_map,
                                    std::string_view id, const model::Reading& reading) {
  const layout::BlockProps& props = layout::block_props();
  // An entry that is not a map is not a block: none.
  auto map = layout::child(doc, block_map, id, ObjType::Map);
  if (!map) return std::nullopt;
  ReadBlock read;
  read.map = *map;
  Block& block = read.block;
  block.id = std::string(id);
  // A block with no kind reads as a paragraph.
  block.kind = layout::string_at(doc, *map, props.kind).value_or(std::string(kParagraph));
  // A key that is present counts even when it is empty, so `has_order` is set from its presence,
  // not its length.
  if (auto order = layout::bytes_at(doc, *map, props.order)) {
    block.order = std::move(*order);
    read.has_order = true;
  }
  // Attributes are read only when the reading wants them for this block; `read.attrs` then holds
  // their map.
  if (reading.wants_attrs(block)) read.attrs = read_attrs(doc, *map, block.attrs);
  // Without text, `block.text` stays empty, `read.text` stays none and no marks are read.
  if (!reading.wants_text(block)) return read;
  auto text = doc.get(*map, props.text.prop);
  if (!text) return read;
  if (text->is_object) {
    // A text entry that is an object of some other type leaves the block's text empty.
    if (text->obj_type != ObjType::Text) return read;
    block.text = doc.text(text->obj_id);
    if (reading.marks) block.marks = read_marks(doc, text->obj_id);
    // The object id is moved only after the text and the marks have been read through it.
    read.text = std::move(text->obj_id);
  } else if (auto plain = text->scalar.get_if<std::string>()) {
    block.text = *plain;  // a plain string written by a simpler peer
  }
  return read;
}

std::optional<Block> read(const automerge::Document& doc, const ObjId& block_map,
                          std::string_view id, const model::Reading& reading) {
  // Keeps the block and drops the object ids read with it.
  auto read = read_entry(doc, block_map, id, reading);
  if (!read) return std::nullopt;
  return std::move(read->block);
}

std::optional<OrderEntry> order_entry(const automerge::Document& doc, const ObjId& block_map,
                                      std::string_view id) {
  auto map = layout::child(doc, block_map, id, ObjType::Map);
  if (!map) return std::nullopt;
  OrderEntry entry;
  if (auto order = layout::bytes_at(doc, *map, layout::kOrder)) {
    entry.order = std::move(*order);
    entry.has_order = true;
  }
  entry.id = std::string(id);
  return entry;
}

std::vector<OrderEntry> order_of(const automerge::Document& doc, const ObjId& block_map) {
  std::vector<OrderEntry> out;
  // Entries that are not maps are skipped.
  for (auto& id : doc.keys(block_map))
    if (auto entry = order_entry(doc, block_map, id)) out.push_back(std::move(*entry));
  std::sort(out.begin(), out.end(), order_less);
  return out;
}

std::optional<OrderEntry> first_of(const automerge::Document& doc, const ObjId& block_map) {
  // Keys are compared where they lie in the values read; only the best so far is kept.
  const automerge::Prop& order_prop = layout::block_props().order.prop;
  std::optional<std::string> first;
  std::optional<automerge::Bytes> first_order;
  for (auto& id : doc.keys(block_map)) {
    auto map = layout::child(doc, block_map, id, ObjType::Map);
    if (!map) continue;
    auto value = doc.get(*map, order_prop);
    // Only a scalar bytes value counts as a key. Any other value, or none, makes the block
    // unkeyed.
    const automerge::Bytes* order =
        value && !value->is_object ? value->scalar.get_if<automerge::Bytes>() : nullptr;
    // Keys come sorted by id, so an equal key never displaces the first one met.
    const bool better = !first || (order && (!first_order || *order < *first_order));
    if (!better) continue;
    first = std::move(id);
    if (order) {
      // Copied, because `value` is gone after this iteration.
      first_order = *order;
    } else {
      first_order.reset();
    }
  }
  if (!first) return std::nullopt;
  OrderEntry entry;
  entry.id = std::move(*first);
  entry.has_order = first_order.has_value();
  if (first_order) entry.order.assign(first_order->begin(), first_order->end());
  return entry;
}

std::vector<Block> read_all(const automerge::Document& doc, const ObjId& block_map,
                            const model::Reading& reading, Region region) {
  // One pass over the blocks, then the same order as order_of: keyed blocks by key and id,
  // blocks without a key last by id. The sort moves small keys, not blocks.
  const std::vector<std::string> ids = doc.keys(block_map);
  std::vector<ReadBlock> read_blocks;
  read_blocks.reserve(ids.size());
  for (const auto& id : ids) {
    // Entries that are not maps are skipped, as in order_of.
    if (auto read = read_entry(doc, block_map, id, reading))
      read_blocks.push_back(std::move(*read));
  }
  // The keys sit side by side, away from the blocks, so comparing them stays in cache.
  struct SortKey {
    bool has_order;
    std::string_view order;
    std::string_view id;
    std::uint32_t index;
  };
  std::vector<SortKey> keys;
  keys.reserve(read_blocks.size());
  for (std::uint32_t i = 0; i < read_blocks.size(); ++i) {
    const ReadBlock& read = read_blocks[i];
    // The views point into `read_blocks`, which is not resized after this. The whole sort finishes
    // before any block is moved out.
    keys.push_back(SortKey{read.has_order, read.block.order, read.block.id, i});
  }
  std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    return order_before(a.has_order, a.order, a.id, b.has_order, b.order, b.id);
  });
  std::vector<Block> out;
  out.reserve(read_blocks.size());
  for (const SortKey& key : keys) {
    const std::uint32_t i = key.index;
    // `out.size()` before the push is this block's index in the result, so each text object maps
    // to (region, position).
    if (reading.text_objects && read_blocks[i].text)
      (*reading.text_objects)[std::move(*read_blocks[i].text)] = {region, out.size()};
    out.push_back(std::move(read_blocks[i].block));
  }
  return out;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> mark_span(const automerge::Document& doc,
                                                                 const ObjId& text,
                                                                 std::string_view name,
                                                                 std::string_view value) {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> span;
  for (const auto& mark : doc.marks(text)) {
    // Marks of another name, and empty marks, never count.
    if (mark.name != name || mark.start >= mark.end) continue;
    auto s = mark.value.get_if<std::string>();
    // Only string values are compared; a mark whose value is of another type is skipped.
    if (!s || *s != value) continue;
    if (!span) {
      span = {mark.start, mark.end};
    } else {
      span->first = std::min<std::uint64_t>(span->first, mark.start);
      // The span is widened to cover every match, gaps included: [2,4) and [7,9) give (2,9).
      span->second = std::max<std::uint64_t>(span->second, mark.end);
    }
  }
  return span;
}

std::optional<ObjId> text_of(const automerge::Document& doc, const ObjId& block_map,
                             std::string_view id) {
  auto map = layout::child(doc, block_map, id, ObjType::Map);
  if (!map) return std::nullopt;
  // None when the block is missing, is not a map or has no text object.
  return layout::child(doc, *map, layout::kText, ObjType::Text);
}

std::optional<TextRange> anchor(const automerge::Document& doc, Region region,
                                std::string_view block, std::string_view mark_name,
                                std::string_view record_id) {
  // The region's block map sits at the document root under the region's key.
  auto region_map = layout::child(doc, ObjId::root(), layout::region_key(region), ObjType::Map);
  if (!region_map) return std::nullopt;
  auto text = text_of(doc, *region_map, block);
  if (!text) return std::nullopt;
  auto span = mark_span(doc, *text, mark_name, record_id);
  if (!span) return std::nullopt;
  // The range is the merged span of the marks whose value is the record's id.
  return TextRange{region, std::string(block), span->first, span->second};
}

}  // namespace quen::qdoc::blocks
