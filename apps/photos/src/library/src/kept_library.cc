#include "quen/photos/kept_library.h"

#include <algorithm>
#include <unordered_map>

#include "keys.h"
#include "layout_reading.h"

namespace quen::photos {

using automerge::Document;
using automerge::ObjId;

struct KeptLibrary::Layout {
  // The split layout's objects as read; none for the older single-key layout (or no library).
  std::optional<LibraryMaps> maps;
  // Where each listed photograph stands in the library's photo list.
  std::unordered_map<std::string, std::size_t> photo_at;
  // Nested objects by the photograph or album they belong to. An object that no longer belongs
  // costs at most a photograph or the albums read again for nothing.
  std::unordered_map<ObjId, std::string> photo_of, album_of;

  void index(const std::vector<LibraryPhoto>& photos) {
    photo_at.clear();
    photo_at.reserve(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) photo_at.emplace(photos[i].id, i);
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

  // Whether `id` is listed whatever the order list says: a key of the map the ids come from.
  bool surely_listed(const Document& doc, const std::string& id) const {
    const auto& listed = maps->core ? maps->core : maps->older_photos;
    return listed && doc.get(*listed, automerge::Prop(id)).has_value();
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
    return kept;
  }
  auto& layout = *kept.layout_;
  const LibraryMaps& maps = layout.maps.emplace(library_maps(doc, *library));
  reading::NestedObjects nested;
  kept.library_.photos =
      reading::read_photos(doc, maps, reading::listed_photo_ids(doc, maps), &nested);
  kept.library_.albums = reading::read_albums(doc, maps, &nested);
  layout.note(nested);
  layout.index(kept.library_.photos);
  return kept;
}

std::optional<LibraryFollowed> KeptLibrary::follow(const Document& doc,
                                                   const automerge::ChangeReport& report) {
  if (report.whole_document) return std::nullopt;
  Layout& layout = *layout_;
  LibraryFollowed followed;
  bool order_changed = false;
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
      order_changed = true;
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
  // Each changed photograph read once; the list is rebuilt when a photograph joins or leaves it
  // or the order changed, otherwise each takes its place again.
  std::unordered_map<std::string, std::optional<LibraryPhoto>> read_again;
  bool rebuild = order_changed;
  for (const auto& id : followed.photos) {
    auto now = reading::read_photo(doc, maps, id, &nested);
    const bool was_listed = layout.photo_at.contains(id);
    if (was_listed != now.has_value() || (now && !layout.surely_listed(doc, id))) rebuild = true;
    read_again.emplace(id, std::move(now));
  }
  if (rebuild) {
    std::vector<LibraryPhoto> photos;
    const auto ids = reading::listed_photo_ids(doc, maps);
    photos.reserve(ids.size());
    for (const auto& id : ids) {
      if (auto again = read_again.find(id); again != read_again.end()) {
        if (again->second) photos.push_back(std::move(*again->second));
      } else if (auto at = layout.photo_at.find(id); at != layout.photo_at.end()) {
        photos.push_back(std::move(library_.photos[at->second]));
      } else if (auto joined = reading::read_photo(doc, maps, id, &nested)) {
        // Listed now though its own values did not change (the order list took it in).
        photos.push_back(std::move(*joined));
      }
    }
    library_.photos = std::move(photos);
    layout.index(library_.photos);
    followed.photo_list = true;
  } else {
    for (auto& [id, photo] : read_again) {
      if (photo) library_.photos[layout.photo_at.at(id)] = std::move(*photo);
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
