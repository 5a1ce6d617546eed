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

}  // namespace

std::optional<Block> read(const automerge::Document& doc, const ObjId& block_map,
                          std::string_view id) {
  auto map = layout::child(doc, block_map, id, ObjType::Map);
  if (!map) return std::nullopt;
  Block block;
  block.id = std::string(id);
  block.kind = layout::string_at(doc, *map, layout::kKind).value_or(std::string(kParagraph));
  block.order = layout::bytes_at(doc, *map, layout::kOrder).value_or("");
  if (auto text = layout::child(doc, *map, layout::kText, ObjType::Text)) {
    block.text = doc.text(*text);
    block.marks = read_marks(doc, *text);
  } else if (auto plain = layout::string_at(doc, *map, layout::kText)) {
    block.text = *plain;  // a plain string written by a simpler peer
  }
  if (auto attrs = layout::child(doc, *map, layout::kAttrs, ObjType::Map)) {
    for (const auto& key : doc.keys(*attrs)) {
      auto value = layout::scalar(doc, *attrs, automerge::Prop(key));
      if (!value) continue;
      if (auto converted = layout::from_scalar(*value)) block.attrs.emplace(key, *converted);
    }
  }
  return block;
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

std::vector<Block> read_all(const automerge::Document& doc, const ObjId& block_map) {
  // One pass over the blocks, then the same order as order_of: keyed blocks by key and id,
  // blocks without a key last by id.
  struct Keyed {
    bool has_order;
    Block block;
  };
  std::vector<Keyed> read_blocks;
  for (const auto& id : doc.keys(block_map)) {
    auto block = read(doc, block_map, id);
    if (!block) continue;
    auto map = layout::child(doc, block_map, id, ObjType::Map);
    bool has_order = !block->order.empty() || layout::bytes_at(doc, *map, layout::kOrder);
    read_blocks.push_back(Keyed{has_order, std::move(*block)});
  }
  std::sort(read_blocks.begin(), read_blocks.end(), [](const Keyed& a, const Keyed& b) {
    if (a.has_order != b.has_order) return a.has_order;
    if (a.block.order != b.block.order) return a.block.order < b.block.order;
    return a.block.id < b.block.id;
  });
  std::vector<Block> out;
  out.reserve(read_blocks.size());
  for (auto& keyed : read_blocks) out.push_back(std::move(keyed.block));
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
