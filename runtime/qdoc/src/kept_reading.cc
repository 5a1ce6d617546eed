// A reading kept current from change reports: the objects a change touched are traced to the
// blocks they belong to, and only those blocks are read again and put back in document order.
#include "quen/qdoc/kept_reading.h"

#include <algorithm>

#include "blocks.h"
#include "layout.h"
#include "quen/qdoc/model.h"

namespace quen::qdoc::model {

using automerge::ObjId;
using automerge::ObjType;

namespace {

constexpr std::array<Region, 3> kRegions = {Region::Body, Region::Header, Region::Footer};

// A change that inserts or removes more blocks than this is followed by reading afresh: placing
// blocks one by one costs more than one sort then.
constexpr std::size_t kMostPlacedBlocks = 64;

std::size_t slot(Region region) { return static_cast<std::size_t>(region); }

std::vector<Block>& blocks_of(View& view, Region region) {
  switch (region) {
    case Region::Header:
      return view.header;
    case Region::Footer:
      return view.footer;
    case Region::Body:
      break;
  }
  return view.body;
}

bool is_layout_key(std::string_view key) {
  return key == layout::region_key(Region::Body) || key == layout::region_key(Region::Header) ||
         key == layout::region_key(Region::Footer) || key == "schema" || key == "schema_version";
}

// Every text object under `obj`, with its content.
void collect_texts(const automerge::Document& doc, const ObjId& obj, ObjType type,
                   std::unordered_map<ObjId, std::string>& out) {
  if (type == ObjType::Text) {
    out.emplace(obj, doc.text(obj));
    return;
  }
  auto visit = [&](const automerge::Value& value) {
    if (value.is_object) collect_texts(doc, value.obj_id, value.obj_type, out);
  };
  if (type == ObjType::List) {
    for (const auto& item : doc.list_items(obj)) visit(item);
    return;
  }
  for (const auto& key : doc.keys(obj)) {
    if (auto value = doc.get(obj, automerge::Prop(key))) visit(*value);
  }
}

// Whether a kept block has an order key. A block read without one has an empty order, so a
// block whose order is not empty has one, and only the others need their place looked up: finding
// a block's position compares it with a dozen others, and hashing each of their ids would make
// that the reading's main cost.
template <class Places>
bool has_order(const Places& places, const Block& block) {
  if (!block.order.empty()) return true;
  const auto place = places.find(block.id);
  return place != places.end() && place->second.has_order;
}

}  // namespace

Result<KeptReading> KeptReading::read(const automerge::Document& doc, Reading reading) {
  auto handle = open(doc);
  if (!handle) return std::unexpected(std::move(handle.error()));
  reading.text_objects = nullptr;
  KeptReading kept;
  kept.reading_ = std::move(reading);
  for (Region region : kRegions) {
    auto map = region_obj(doc, *handle, region);
    kept.region_maps_[slot(region)] = map;
    if (!map) continue;
    // The same order as a plain reading: keyed blocks by key and id, the others last by id.
    std::vector<blocks::ReadBlock> read;
    for (const auto& id : doc.keys(*map)) {
      if (auto entry = blocks::read_entry(doc, *map, id, kept.reading_))
        read.push_back(std::move(*entry));
    }
    std::sort(read.begin(), read.end(), [](const blocks::ReadBlock& a, const blocks::ReadBlock& b) {
      return blocks::order_before(a.has_order, a.block.order, a.block.id, b.has_order,
                                  b.block.order, b.block.id);
    });
    auto& out = blocks_of(kept.view, region);
    out.reserve(read.size());
    auto& places = kept.places_[slot(region)];
    places.reserve(read.size());
    for (auto& entry : read) {
      BlockPlace place{entry.has_order, entry.block.order, std::move(entry.map),
                       std::move(entry.attrs), std::move(entry.text)};
      kept.own_objects(region, entry.block.id, place);
      places.emplace(entry.block.id, std::move(place));
      out.push_back(std::move(entry.block));
    }
  }
  materialize_records(doc, kept.view);
  const ObjId root = ObjId::root();
  for (const auto& key : doc.keys(root)) {
    if (is_layout_key(key)) continue;
    auto value = doc.get(root, automerge::Prop(key));
    if (value && value->is_object)
      collect_texts(doc, value->obj_id, value->obj_type, kept.other_texts);
  }
  return kept;
}

void KeptReading::own_objects(Region region, const std::string& id, const BlockPlace& place) {
  owners_[place.map] = {region, id};
  if (place.attrs) owners_[*place.attrs] = {region, id};
  if (place.text) owners_[*place.text] = {region, id};
}

void KeptReading::forget_objects(const BlockPlace& place) {
  owners_.erase(place.map);
  if (place.attrs) owners_.erase(*place.attrs);
  if (place.text) owners_.erase(*place.text);
}

std::optional<std::size_t> KeptReading::position_of(Region region, const std::string& id,
                                                    const BlockPlace& place) const {
  const auto& blocks = view.region(region);
  const auto& places = places_[slot(region)];
  auto at = std::lower_bound(blocks.begin(), blocks.end(), id, [&](const Block& b, const auto&) {
    return blocks::order_before(has_order(places, b), b.order, b.id, place.has_order, place.order,
                                id);
  });
  if (at == blocks.end() || at->id != id) return std::nullopt;
  return static_cast<std::size_t>(at - blocks.begin());
}

std::optional<std::size_t> KeptReading::position(Region region, const std::string& id) const {
  const auto& places = places_[slot(region)];
  auto place = places.find(id);
  if (place == places.end()) return std::nullopt;
  return position_of(region, id, place->second);
}

const Block* KeptReading::block(Region region, const std::string& id) const {
  auto at = position(region, id);
  return at ? &view.region(region)[*at] : nullptr;
}

std::optional<TextOwner> KeptReading::text_owner(const ObjId& text) const {
  auto owner = owners_.find(text);
  if (owner == owners_.end()) return std::nullopt;
  const auto& [region, id] = owner->second;
  const auto& places = places_[slot(region)];
  auto place = places.find(id);
  if (place == places.end() || place->second.text != text) return std::nullopt;
  auto at = position_of(region, id, place->second);
  if (!at) return std::nullopt;
  return TextOwner{region, *at};
}

TextObjects KeptReading::texts() const {
  TextObjects out;
  for (const auto& [obj, owner] : owners_) {
    if (auto found = text_owner(obj)) out.emplace(obj, *found);
  }
  return out;
}

bool KeptReading::follow_region(const automerge::Document& doc, Region region,
                                const std::vector<std::string>& dirty) {
  const auto& map = region_maps_[slot(region)];
  if (!map) return false;
  auto& blocks = blocks_of(view, region);
  auto& places = places_[slot(region)];
  // Blocks leave by position, found while the blocks are still as they were.
  std::vector<std::size_t> removed;
  std::vector<std::pair<blocks::ReadBlock, BlockPlace>> placed;
  for (const auto& id : dirty) {
    ++blocks_reread_;
    auto fresh = blocks::read_entry(doc, *map, id, reading_);
    auto old = places.find(id);
    if (old != places.end()) {
      forget_objects(old->second);
      const auto at = position_of(region, id, old->second);
      // A reading that lost track of a block is read afresh.
      if (!at) return false;
      // Same key, same place: the block is replaced where it stands.
      if (fresh && fresh->has_order == old->second.has_order &&
          fresh->block.order == old->second.order) {
        BlockPlace place{fresh->has_order, fresh->block.order, std::move(fresh->map),
                         std::move(fresh->attrs), std::move(fresh->text)};
        own_objects(region, id, place);
        blocks[*at] = std::move(fresh->block);
        old->second = std::move(place);
        continue;
      }
      removed.push_back(*at);
      if (removed.size() > kMostPlacedBlocks) return false;
    }
    if (fresh) {
      BlockPlace place{fresh->has_order, fresh->block.order, fresh->map, fresh->attrs, fresh->text};
      placed.emplace_back(std::move(*fresh), std::move(place));
    }
  }
  if (removed.size() + placed.size() > kMostPlacedBlocks) return false;
  // The places of removed blocks go only now: finding a position asks the neighbours' places.
  std::sort(removed.begin(), removed.end());
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
    places.erase(blocks[*it].id);
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(*it));
  }
  for (auto& [entry, place] : placed) {
    auto at = std::lower_bound(blocks.begin(), blocks.end(), entry, [&](const Block& b, auto& e) {
      return blocks::order_before(has_order(places, b), b.order, b.id, e.has_order, e.block.order,
                                  e.block.id);
    });
    const std::string id = entry.block.id;
    blocks.insert(at, std::move(entry.block));
    own_objects(region, id, place);
    places[id] = std::move(place);
  }
  return true;
}

bool KeptReading::follow(const automerge::Document& doc, const automerge::ChangeReport& report) {
  blocks_reread_ = 0;
  for (auto& ids : touched_) ids.clear();
  if (report.whole_document) return false;
  if (report.empty()) return true;
  std::array<std::vector<std::string>, 3> dirty;
  bool records_changed = false;
  // Objects not traced to a block at first: objects of blocks that are new (traced once the
  // block is read), or objects outside the regions.
  std::vector<const automerge::ObjectChanges*> untraced;
  for (const auto& changes : report.objects) {
    if (changes.obj.is_root()) {
      for (const auto& key : changes.keys) {
        if (is_layout_key(key)) return false;
        records_changed = true;
      }
      continue;
    }
    bool traced = false;
    for (Region region : kRegions) {
      if (region_maps_[slot(region)] == changes.obj) {
        auto& into = dirty[slot(region)];
        into.insert(into.end(), changes.keys.begin(), changes.keys.end());
        traced = true;
      }
    }
    if (traced) continue;
    if (auto owner = owners_.find(changes.obj); owner != owners_.end()) {
      dirty[slot(owner->second.region)].push_back(owner->second.block);
      continue;
    }
    untraced.push_back(&changes);
  }
  bool blocks_changed = false;
  for (Region region : kRegions) {
    auto& ids = dirty[slot(region)];
    if (ids.empty()) continue;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (!follow_region(doc, region, ids)) return false;
    touched_[slot(region)] = std::move(ids);
    blocks_changed = true;
  }
  for (const auto* changes : untraced) {
    if (owners_.contains(changes->obj)) continue;
    records_changed = true;
    if (changes->type == ObjType::Text) other_texts[changes->obj] = doc.text(changes->obj);
  }
  const bool anchored = !view.comments.empty() || !view.changes.empty() || !view.notes.empty() ||
                        !view.fields.empty();
  if (records_changed || (blocks_changed && anchored)) materialize_records(doc, view);
  return true;
}

}  // namespace quen::qdoc::model
