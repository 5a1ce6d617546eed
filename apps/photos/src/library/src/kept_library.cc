#include "quen/photos/kept_library.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "keys.h"
#include "layout_reading.h"

namespace quen::photos {

using automerge::Document;
using automerge::ObjId;

struct KeptLibrary::Layout {
  // Looks up std::string keys by any string view, without making a string.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };

  // The split layout's objects as read; none for the older single-key layout (or no library).
  std::optional<LibraryMaps> maps;
  // Where each listed photograph stands in the library's photo list.
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> photo_at;
  // Every id the photo order list names (listed or not), the list's length, and whether some
  // photographs are listed only because the list missed them (they come after its own).
  std::unordered_set<std::string> in_order;
  std::size_t order_length = 0;
  bool listed_beyond_order = false;
  // Nested objects by the photograph or album they belong to. An object that no longer belongs
  // costs at most a photograph or the albums read again for nothing.
  std::unordered_map<ObjId, std::string> photo_of, album_of;

  void index(const std::vector<LibraryPhoto>& photos) {
    photo_at.clear();
    photo_at.reserve(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) photo_at.emplace(photos[i].id, i);
  }

  void note_listing(const reading::ListedIds& listed) {
    in_order.clear();
    in_order.reserve(listed.from_order);
    for (std::size_t i = 0; i < listed.from_order; ++i) in_order.insert(listed.ids[i]);
    order_length = listed.order_length;
    listed_beyond_order = listed.ids.size() > listed.from_order;
  }

  void note(reading::NestedObjects& nested) {
    for (auto& [obj, id] : nested.of_photos) photo_of.insert_or_assign(obj, std::move(id));
    for (auto& [obj, id] : nested.of_albums) album_of.insert_or_assign(obj, std::move(id));
    nested = {};
  }

  // The per-photograph maps: a key changed in one of them changes that photograph.
  bool keyed_by_photo(const ObjId& obj) const {
    for (const auto* map :
         {&maps->older_photos, &maps->core, &maps->favorite, &maps->folder, &maps->people,
          &maps->tags, &maps->captured_at, &maps->analysis, &maps->analysis_ocr,
          &maps->analysis_vision, &maps->location, &maps->removed_photos}) {
      if (*map == obj) return true;
    }
    return false;
  }

  bool of_albums(const ObjId& obj) const {
    return maps->albums == obj || maps->removed_albums == obj || maps->album_order == obj ||
           album_of.contains(obj);
  }

  // Whether `id` stays listed whatever else changed: the order list names it, or it is a key of
  // the map the ids come from.
  bool surely_listed(const Document& doc, const std::string& id) const {
    if (in_order.contains(id)) return true;
    const auto& listed = maps->core ? maps->core : maps->older_photos;
    return listed && doc.get(*listed, automerge::Prop(id)).has_value();
  }

  // The ids appended to the order list when `changes` says only its end changed and nothing is
  // listed after the list's own ids; none when the list must be read whole.
  std::optional<std::vector<std::string>> appended(const Document& doc,
                                                   const automerge::ObjectChanges& changes) const {
    if (listed_beyond_order || changes.ranges.size() != 1) return std::nullopt;
    const auto& range = changes.ranges.front();
    const std::size_t length = doc.length(*maps->photo_order);
    if (range.start != order_length || range.start + range.length != length) return std::nullopt;
    std::vector<std::string> ids;
    std::unordered_set<std::string> seen;
    for (std::size_t i = range.start; i < length; ++i) {
      auto item = doc.get(*maps->photo_order, automerge::Prop(i));
      if (!item || item->is_object) continue;
      const auto* id = item->scalar.get_if<std::string>();
      if (!id || !seen.insert(*id).second) continue;
      // Named earlier in the list: it keeps its earlier place.
      if (in_order.contains(*id)) return std::nullopt;
      ids.push_back(*id);
    }
    return ids;
  }
};

KeptLibrary::KeptLibrary() : layout_(std::make_unique<Layout>()) {}
KeptLibrary::KeptLibrary(KeptLibrary&&) noexcept = default;
KeptLibrary& KeptLibrary::operator=(KeptLibrary&&) noexcept = default;
KeptLibrary::~KeptLibrary() = default;

KeptLibrary KeptLibrary::read(const Document& doc) {
  KeptLibrary kept;
  auto library = reading::library_map(doc);
  if (!library) {
    kept.library_ = reading::read_older_library(doc);
    kept.layout_->index(kept.library_.photos);
    return kept;
  }
  auto& layout = *kept.layout_;
  const LibraryMaps& maps = layout.maps.emplace(library_maps(doc, *library));
  reading::NestedObjects nested;
  const auto listed = reading::listed_photo_ids(doc, maps);
  kept.library_.photos = reading::read_photos(doc, maps, listed.ids, &nested);
  kept.library_.albums = reading::read_albums(doc, maps, &nested);
  layout.note(nested);
  layout.note_listing(listed);
  layout.index(kept.library_.photos);
  return kept;
}

bool KeptLibrary::holds_photo(std::string_view id) const {
  return layout_->photo_at.find(id) != layout_->photo_at.end();
}

std::optional<LibraryFollowed> KeptLibrary::follow(const Document& doc,
                                                   const automerge::ChangeReport& report,
                                                   const PhotoChange& changed) {
  auto tell = [&](const LibraryPhoto& photo, bool joins) {
    if (changed) changed(photo, joins);
  };
  if (report.whole_document) return std::nullopt;
  Layout& layout = *layout_;
  LibraryFollowed followed;
  const automerge::ObjectChanges* order_changes = nullptr;
  for (const auto& object : report.objects) {
    if (object.obj == ObjId::root()) {
      // The library itself was made, replaced or moved to the split layout.
      for (const auto& key : object.keys) {
        if (key == keys::kLibrary || key == keys::kOlderLibrary) return std::nullopt;
      }
      continue;
    }
    // In the older layout the library is one value of the root.
    if (!layout.maps) continue;
    // A map of the layout was made or replaced.
    if (object.obj == layout.maps->library) {
      if (!object.keys.empty()) return std::nullopt;
      continue;
    }
    if (layout.keyed_by_photo(object.obj)) {
      followed.photos.insert(followed.photos.end(), object.keys.begin(), object.keys.end());
    } else if (object.obj == layout.maps->photo_order) {
      order_changes = &object;
    } else if (layout.of_albums(object.obj)) {
      followed.albums = true;
    } else if (auto owner = layout.photo_of.find(object.obj); owner != layout.photo_of.end()) {
      followed.photos.push_back(owner->second);
    }
    // Anything else (the metadata index, the open image, objects no reading goes through) does
    // not change the library.
  }
  if (!layout.maps) return followed;
  const LibraryMaps& maps = *layout.maps;
  std::ranges::sort(followed.photos);
  followed.photos.erase(std::ranges::unique(followed.photos).begin(), followed.photos.end());

  reading::NestedObjects nested;
  // Photographs appended to the order list join at the end of the list; any other change of
  // the order, or a photograph joining elsewhere, rebuilds the list.
  std::optional<std::vector<std::string>> appended;
  if (order_changes) appended = layout.appended(doc, *order_changes);
  bool rebuild = order_changes && !appended;
  std::unordered_set<std::string> joining;
  if (appended) joining.insert(appended->begin(), appended->end());

  // Each changed photograph read once.
  std::unordered_map<std::string, std::optional<LibraryPhoto>> read_again;
  bool leaving = false;
  for (const auto& id : followed.photos) {
    auto now = reading::read_photo(doc, maps, id, &nested);
    const bool was_listed = layout.photo_at.contains(id);
    if (now && !was_listed && !joining.contains(id)) rebuild = true;
    if (now && was_listed && !layout.surely_listed(doc, id)) rebuild = true;
    leaving = leaving || (was_listed && !now);
    read_again.emplace(id, std::move(now));
  }

  if (rebuild) {
    std::vector<LibraryPhoto> photos;
    const auto listed = reading::listed_photo_ids(doc, maps);
    photos.reserve(listed.ids.size());
    std::vector<char> carried(library_.photos.size(), 0);
    for (const auto& id : listed.ids) {
      if (auto again = read_again.find(id); again != read_again.end()) {
        if (again->second) {
          tell(*again->second, true);
          photos.push_back(std::move(*again->second));
        }
      } else if (auto at = layout.photo_at.find(id); at != layout.photo_at.end()) {
        carried[at->second] = 1;
        photos.push_back(std::move(library_.photos[at->second]));
      } else if (auto joined = reading::read_photo(doc, maps, id, &nested)) {
        // Listed now though its own values did not change (the order list took it in).
        tell(*joined, true);
        photos.push_back(std::move(*joined));
      }
    }
    for (std::size_t i = 0; i < carried.size(); ++i) {
      if (!carried[i]) tell(library_.photos[i], false);
    }
    library_.photos = std::move(photos);
    layout.note_listing(listed);
    layout.index(library_.photos);
    followed.photo_list = true;
  } else {
    // In place: read-again photographs take their places, leaving ones are dropped, appended
    // ones join at the end. The list is large; nothing else of it moves.
    for (auto& [id, photo] : read_again) {
      auto at = layout.photo_at.find(id);
      if (at == layout.photo_at.end()) continue;
      LibraryPhoto& kept = library_.photos[at->second];
      tell(kept, false);
      if (photo) {
        tell(*photo, true);
        kept = std::move(*photo);
      }
    }
    if (leaving) {
      auto& photos = library_.photos;
      std::size_t to = 0;
      for (std::size_t from = 0; from < photos.size(); ++from) {
        auto again = read_again.find(photos[from].id);
        if (again != read_again.end() && !again->second) {
          layout.photo_at.erase(photos[from].id);
          continue;
        }
        if (to != from) {
          photos[to] = std::move(photos[from]);
          layout.photo_at[photos[to].id] = to;
        }
        ++to;
      }
      photos.resize(to);
      followed.photo_list = true;
    }
    if (appended) {
      for (const auto& id : *appended) {
        layout.in_order.insert(id);
        std::optional<LibraryPhoto> photo;
        if (auto again = read_again.find(id); again != read_again.end()) {
          photo = std::move(again->second);
        } else {
          photo = reading::read_photo(doc, maps, id, &nested);
        }
        if (!photo) continue;
        tell(*photo, true);
        layout.photo_at.emplace(id, library_.photos.size());
        library_.photos.push_back(std::move(*photo));
      }
      layout.order_length = doc.length(*maps.photo_order);
      followed.photo_list = true;
    }
  }
  if (followed.albums) {
    layout.album_of.clear();
    library_.albums = reading::read_albums(doc, maps, &nested);
  }
  layout.note(nested);
  return followed;
}

}  // namespace quen::photos
