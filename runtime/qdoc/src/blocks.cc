#include "blocks.h"

#include <algorithm>

#include "layout.h"

namespace quen::qdoc::blocks {

using automerge::ObjId;
using automerge::ObjType;

namespace {

bool order_less(const OrderEntry& a, const OrderEntry& b) {
  if (a.has_order != b.has_order) return a.has_order;
  if (a.order != b.order) return a.order < b.order;
  return a.id < b.id;
}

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

// A block and whether it carries an order key (an empty key still counts as one).
struct ReadBlock {
  Block block;
  bool has_order = false;
  std::optional<ObjId> text;  // the text object, when its text was read
};

// Reads a block map entry with one lookup of the entry and one of each of its keys.
std::optional<ReadBlock> read_entry(const automerge::Document& doc, const ObjId& block_map,
                                    std::string_view id, const model::Reading& reading) {
  auto map = layout::child(doc, block_map, id, ObjType::Map);
  if (!map) return std::nullopt;
  ReadBlock read;
  Block& block = read.block;
  block.id = std::string(id);
  block.kind = layout::string_at(doc, *map, layout::kKind).value_or(std::string(kParagraph));
  if (auto order = layout::bytes_at(doc, *map, layout::kOrder)) {
    block.order = std::move(*order);
    read.has_order = true;
  }
  if (auto attrs = layout::child(doc, *map, layout::kAttrs, ObjType::Map)) {
    for (const auto& key : doc.keys(*attrs)) {
      auto value = layout::scalar(doc, *attrs, automerge::Prop(key));
      if (!value) continue;
      if (auto converted = layout::from_scalar(*value)) block.attrs.emplace(key, *converted);
    }
  }
  if (!reading.wants_text(block)) return read;
  auto text = doc.get(*map, layout::key(layout::kText));
  if (!text) return read;
  if (text->is_object) {
    if (text->obj_type != ObjType::Text) return read;
    block.text = doc.text(text->obj_id);
    if (reading.marks) block.marks = read_marks(doc, text->obj_id);
    if (reading.text_objects) read.text = std::move(text->obj_id);
  } else if (auto plain = text->scalar.get_if<std::string>()) {
    block.text = *plain;  // a plain string written by a simpler peer
  }
  return read;
}

}  // namespace

std::optional<Block> read(const automerge::Document& doc, const ObjId& block_map,
                          std::string_view id, const model::Reading& reading) {
  auto read = read_entry(doc, block_map, id, reading);
  if (!read) return std::nullopt;
  return std::move(read->block);
}

std::vector<OrderEntry> order_of(const automerge::Document& doc, const ObjId& block_map) {
  std::vector<OrderEntry> out;
  for (auto& id : doc.keys(block_map)) {
    auto map = layout::child(doc, block_map, id, ObjType::Map);
    if (!map) continue;
    OrderEntry entry;
    if (auto order = layout::bytes_at(doc, *map, layout::kOrder)) {
      entry.order = std::move(*order);
      entry.has_order = true;
    }
    entry.id = std::move(id);
    out.push_back(std::move(entry));
  }
  std::sort(out.begin(), out.end(), order_less);
  return out;
}

std::optional<OrderEntry> first_of(const automerge::Document& doc, const ObjId& block_map) {
  std::optional<OrderEntry> first;
  for (auto& id : doc.keys(block_map)) {
    auto map = layout::child(doc, block_map, id, ObjType::Map);
    if (!map) continue;
    OrderEntry entry;
    if (auto order = layout::bytes_at(doc, *map, layout::kOrder)) {
      entry.order = std::move(*order);
      entry.has_order = true;
    }
    entry.id = std::move(id);
    if (!first || order_less(entry, *first)) first = std::move(entry);
  }
  return first;
}

std::vector<Block> read_all(const automerge::Document& doc, const ObjId& block_map,
                            const model::Reading& reading, Region region) {
  // One pass over the blocks, then the same order as order_of: keyed blocks by key and id,
  // blocks without a key last by id. The sort moves indices, not blocks.
  std::vector<ReadBlock> read_blocks;
  for (const auto& id : doc.keys(block_map)) {
    if (auto read = read_entry(doc, block_map, id, reading))
      read_blocks.push_back(std::move(*read));
  }
  std::vector<std::uint32_t> order(read_blocks.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    const ReadBlock& a = read_blocks[x];
    const ReadBlock& b = read_blocks[y];
    if (a.has_order != b.has_order) return a.has_order;
    if (a.block.order != b.block.order) return a.block.order < b.block.order;
    return a.block.id < b.block.id;
  });
  std::vector<Block> out;
  out.reserve(read_blocks.size());
  for (std::uint32_t i : order) {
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
    if (mark.name != name || mark.start >= mark.end) continue;
    auto s = mark.value.get_if<std::string>();
    if (!s || *s != value) continue;
    if (!span) {
      span = {mark.start, mark.end};
    } else {
      span->first = std::min<std::uint64_t>(span->first, mark.start);
      span->second = std::max<std::uint64_t>(span->second, mark.end);
    }
  }
  return span;
}

std::optional<ObjId> text_of(const automerge::Document& doc, const ObjId& block_map,
                             std::string_view id) {
  auto map = layout::child(doc, block_map, id, ObjType::Map);
  if (!map) return std::nullopt;
  return layout::child(doc, *map, layout::kText, ObjType::Text);
}

std::optional<TextRange> anchor(const automerge::Document& doc, Region region,
                                std::string_view block, std::string_view mark_name,
                                std::string_view record_id) {
  auto region_map = layout::child(doc, ObjId::root(), layout::region_key(region), ObjType::Map);
  if (!region_map) return std::nullopt;
  auto text = text_of(doc, *region_map, block);
  if (!text) return std::nullopt;
  auto span = mark_span(doc, *text, mark_name, record_id);
  if (!span) return std::nullopt;
  return TextRange{region, std::string(block), span->first, span->second};
}

}  // namespace quen::qdoc::blocks
