#include "block_run.h"

#include <algorithm>

#include "blocks.h"
#include "layout.h"
#include "mut_helpers.h"
#include "order_cache.h"
#include "order_key.h"
#include "quen/qdoc/history.h"

namespace quen::qdoc::detail {
namespace {

using automerge::ObjId;
using automerge::ObjType;

// What a block costs before its text: its map and the map's "order", "kind", "text" and
// "attrs"; then one op per attribute, one per character and two per mark.
constexpr std::size_t kBlockOps = 5;
constexpr std::size_t kMarkOps = 2;
// However small a caller asks the changes to be, a block's own entries fit in one.
constexpr std::size_t kMinOpsPerChange = 64;

// The keys around the place a run goes.
struct Place {
  std::string before;
  std::optional<std::string> after;
};

std::optional<Place> place_of(const automerge::Document& doc, const ObjId& block_map,
                              const BlockOrder& order, std::optional<std::string_view> after) {
  Place place;
  if (after) {
    auto block = blocks::order_entry(doc, block_map, *after);
    if (!block) return std::nullopt;
    if (block->has_order) {
      if (auto next = order.key_after(block->order, block->id)) place.after = std::string(*next);
      place.before = std::move(block->order);
      return place;
    }
    // A block without a key sorts last; a block after it can only go after every key.
  }
  if (auto last = order.last_key()) place.before = *last;
  return place;
}

// The document's open transaction, committed whenever the next write would take it past the
// limit (a transaction that holds nothing yet takes any write).
class Parts {
 public:
  Parts(automerge::Document& doc, std::size_t limit)
      : doc_(doc), limit_(std::clamp(limit, kMinOpsPerChange, automerge::kMaxOpsPerChange)) {}

  void make_room(std::size_t ops) {
    if (doc_.pending_ops() > 0 && doc_.pending_ops() + ops > limit_) history::commit_stamped(doc_);
  }
  std::size_t room() const { return limit_ - std::min(limit_, doc_.pending_ops()); }

 private:
  automerge::Document& doc_;
  std::size_t limit_;
};

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The bytes of the first `chars` characters of UTF-8 `text` (all of it when it has fewer).
std::size_t prefix_bytes(std::string_view text, std::size_t chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (continues_character(text[i])) continue;
    if (seen == chars) return i;
    ++seen;
  }
  return text.size();
}

// The text of a new, empty text object; in as many pieces as the changes need.
Status write_text(automerge::Document& doc, Parts& parts, const ObjId& text,
                  std::string_view content, std::size_t length) {
  parts.make_room(length);
  if (length <= parts.room()) return layout::status_of(doc.splice_text(text, 0, 0, content));
  std::size_t written = 0;
  while (!content.empty()) {
    parts.make_room(1);
    const std::size_t take = std::max<std::size_t>(parts.room(), 1);
    const std::size_t bytes = prefix_bytes(content, take);
    if (auto st = doc.splice_text(text, written, 0, content.substr(0, bytes)); !st)
      return layout::status_of(st);
    written += static_cast<std::size_t>(
        std::count_if(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(bytes),
                      [](char c) { return !continues_character(c); }));
    content.remove_prefix(bytes);
  }
  return {};
}

// Writes a block under the id `entry` holds (a map key).
Status write_block(MutCtx& ctx, Parts& parts, const ObjId& block_map, const automerge::Prop& entry,
                   const std::string& key, const NewBlock& block) {
  auto& doc = ctx.doc;
  const auto& props = layout::block_props();
  parts.make_room(kBlockOps + block.attr_count());
  auto map = doc.put_object(block_map, entry, ObjType::Map);
  if (!map) return std::unexpected(layout::error_of(map.error()));
  if (auto st = doc.put(*map, props.order.prop, automerge::Bytes(key.begin(), key.end())); !st)
    return std::unexpected(layout::error_of(st.error()));
  if (auto st = doc.put(*map, props.kind.prop, std::string(block.kind)); !st)
    return std::unexpected(layout::error_of(st.error()));
  auto text = doc.put_object(*map, props.text.prop, ObjType::Text);
  if (!text) return std::unexpected(layout::error_of(text.error()));
  auto attrs = doc.put_object(*map, props.attrs.prop, ObjType::Map);
  if (!attrs) return std::unexpected(layout::error_of(attrs.error()));
  if (block.extras) {
    for (const auto& [name, value] : block.extras->attrs) {
      if (auto st = doc.put(*attrs, automerge::Prop(name), layout::to_scalar(value)); !st)
        return std::unexpected(layout::error_of(st.error()));
    }
  }
  if (block.text.empty()) return {};
  if (auto st = write_text(doc, parts, *text, block.text, block.length); !st) return st;
  if (!block.extras) return {};
  for (const auto& m : block.extras->marks) {
    const std::uint64_t end = std::min<std::uint64_t>(m.end, block.length);
    if (m.start >= end) continue;
    parts.make_room(kMarkOps);
    automerge::Mark mark{m.start, end, m.name, layout::to_scalar(m.value)};
    if (auto st = doc.mark(*text, mark, mut::expand_for(m.name)); !st)
      return std::unexpected(layout::error_of(st.error()));
  }
  return {};
}

}  // namespace

Status insert_run(MutCtx& ctx, const ObjId& block_map, std::optional<std::string_view> after,
                  std::span<const NewBlock> blocks, std::vector<std::string>* ids,
                  const RunOptions& options) {
  OrderCacheGuard guard(ctx);
  auto& cache = order_cache_of(ctx.handle);
  auto& entry = cache.fresh(ctx.doc, block_map);
  auto& order = entry.order;
  auto place = place_of(ctx.doc, block_map, order, after);
  if (!place) return fail("no block {}", after.value_or(""));
  if (blocks.empty()) return {};
  auto keys = order_key::spread(place->before, place->after, blocks.size());

  Parts parts(ctx.doc, options.max_ops_per_change);
  if (ids) ids->reserve(ids->size() + blocks.size());
  // The handle's block order is kept in place. The whole run goes right before the first entry
  // that follows it, so that entry is where each of its keys is put.
  const auto next_entry = order.lower_bound(keys.front());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    automerge::Prop id(ctx.ids.mint());
    if (auto st = write_block(ctx, parts, block_map, id, keys[i], blocks[i]); !st) {
      // Whatever of the block was written, the order is read from the document again.
      cache.reload(ctx.doc, block_map, entry);
      return std::unexpected(
          std::move(st.error()).context("write a " + std::string(blocks[i].kind) + " block"));
    }
    if (ids) ids->push_back(std::get<std::string>(id));
    order.add(std::move(keys[i]), std::move(std::get<std::string>(id)), next_entry);
  }
  cache.stamp(ctx.doc, entry);
  return {};
}

}  // namespace quen::qdoc::detail
