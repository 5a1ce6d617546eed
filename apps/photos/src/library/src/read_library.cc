/*
 * Reads a photo library from an automerge document in whichever of three layouts it finds. The
 * current split layout keeps a core map of image records plus one map per photograph field, maps
 * of removal flags, and order lists. An older layout nests one plain map per photograph. Without a
 * library map at all, the whole library is one older JSON text at the root. library_maps resolves
 * every object id once, listed_photo_ids fixes the order, and read_photos / read_albums build the
 * records. An optional NestedObjects collector is handed the nested objects it visits, each paired
 * with the id of the photograph or album that owns it.
 */
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "doc_access.h"
#include "keys.h"
#include "layout_reading.h"
#include "quen/photos/library.h"
#include "quen/photos/records_json.h"

namespace quen::photos {
namespace {

using automerge::Document;
using automerge::ObjId;
using automerge::ObjType;

using Entries = std::vector<std::pair<std::string, automerge::Value>>;

// A JSON text read as T; none for "null" or bad text.
template <typename T>
std::optional<T> json_of(std::string_view text) {
  // A literal "null" is turned away before any parse is attempted.
  if (text == "null") return std::nullopt;
  auto parsed = parse_json(text);
  if (!parsed || parsed->is_null()) return std::nullopt;
  // Value-initialised, so that read_into fills in a known starting value.
  T out{};
  if (!fields::read_into(*parsed, out)) return std::nullopt;
  return out;
}

const std::string* text_of(const automerge::Value& value) {
  // Objects and non-string scalars both give null.
  return value.is_object ? nullptr : value.scalar.get_if<std::string>();
}

// A JSON text value read as T; none for another kind of value, "null" or bad text.
template <typename T>
std::optional<T> json_value(const automerge::Value& value) {
  const auto* text = text_of(value);
  if (!text) return std::nullopt;
  return json_of<T>(*text);
}

bool is_true(const automerge::Value& value) {
  if (value.is_object) return false;
  // Only a boolean scalar that is true counts; a string "true" is false here.
  const auto* flag = value.scalar.get_if<bool>();
  return flag && *flag;
}

Entries entries_of(const Document& doc, const std::optional<ObjId>& map) {
  // An absent map reads as empty, so callers need no separate case for it.
  return map ? doc.map_entries(*map) : Entries{};
}

std::optional<std::uint32_t> size_at(const Document& doc, const ObjId& obj, std::string_view key) {
  auto value = doc.get(obj, automerge::Prop(std::string(key)));
  if (!value || value->is_object) return std::nullopt;
  const auto& scalar = value->scalar;
  // Unsigned, signed and floating values are all accepted within 0..4294967295. -1 or 4294967296
  // give none, and 3.9 truncates to 3.
  if (const auto* u = scalar.get_if<std::uint64_t>(); u && *u <= UINT32_MAX) {
    return static_cast<std::uint32_t>(*u);
  }
  if (const auto* i = scalar.get_if<std::int64_t>(); i && *i >= 0 && *i <= INT64_C(4294967295)) {
    return static_cast<std::uint32_t>(*i);
  }
  // NaN fails both comparisons and gives none.
  if (const auto* f = scalar.get_if<double>(); f && *f >= 0 && *f <= 4294967295.0) {
    return static_cast<std::uint32_t>(*f);
  }
  return std::nullopt;
}

// A photograph of the older per-photograph layout (a nested map of plain values).
std::optional<LibraryPhoto> read_older_photo(const Document& doc, const ObjId& photos,
                                             const std::string& id,
                                             reading::NestedObjects* nested) {
  auto entry = access::child(doc, photos, id, ObjType::Map);
  if (!entry) return std::nullopt;
  // The entry map is recorded before its lists, under the same photograph id.
  if (nested) nested->of_photos.emplace_back(*entry, id);
  LibraryPhoto photo;
  photo.id = id;
  // Missing texts default to empty and missing sizes to 0; the photograph is still returned.
  photo.image.name = access::string_at(doc, *entry, "name").value_or("");
  photo.image.path = access::string_at(doc, *entry, "path").value_or("");
  photo.image.width = size_at(doc, *entry, "width").value_or(0);
  photo.image.height = size_at(doc, *entry, "height").value_or(0);
  photo.image.content = access::string_at(doc, *entry, "content");
  photo.favorite = access::bool_at(doc, *entry, "favorite").value_or(false);
  photo.folder = access::string_at(doc, *entry, "folder");
  if (auto list = access::child(doc, *entry, "people", ObjType::List)) {
    if (nested) nested->of_photos.emplace_back(*list, id);
    photo.people = access::strings_of(doc, *list);
  }
  if (auto list = access::child(doc, *entry, "tags", ObjType::List)) {
    if (nested) nested->of_photos.emplace_back(*list, id);
    photo.tags = access::strings_of(doc, *list);
  }
  photo.captured_at = access::string_at(doc, *entry, "captured_at");
  // Analysis and location are JSON texts in this layout. Unreadable text leaves the field unset
  // instead of failing the photograph.
  if (auto text = access::string_at(doc, *entry, "analysis")) {
    if (auto analysis = read_json_text<ImageAnalysis>(*text)) photo.analysis = std::move(*analysis);
  }
  if (auto text = access::string_at(doc, *entry, "location")) {
    if (auto location = read_json_text<PhotoLocation>(*text)) photo.location = std::move(*location);
  }
  return photo;
}

// Ids from the order list (each once) followed by the map's keys the list did not name.
reading::ListedIds ordered_ids(const Document& doc, const std::optional<ObjId>& order,
                               const std::optional<ObjId>& map) {
  reading::ListedIds listed;
  std::unordered_set<std::string> seen;
  if (order) {
    // order_length is the raw list length, duplicates included, while from_order counts only the
    // distinct ids taken from the list. Order [a,b,a] with map keys {a,c} gives ids [a,b,c],
    // order_length 3, from_order 2.
    listed.order_length = doc.length(*order);
    for (auto& id : access::strings_of(doc, *order)) {
      // Ids in the list are kept even when the map lacks them, like b above.
      if (seen.insert(id).second) listed.ids.push_back(std::move(id));
    }
  }
  listed.from_order = listed.ids.size();
  if (map) {
    for (auto& key : doc.keys(*map)) {
      if (!seen.contains(key)) listed.ids.push_back(std::move(key));
    }
  }
  return listed;
}

// "true" and "false" are by far the most common favorite texts; anything else is read as JSON.
bool favorite_of(const automerge::Value& value) {
  const auto* text = text_of(value);
  // Favorite is stored as text here, so any value that is not a string, including a boolean
  // scalar, reads as false.
  if (!text) return false;
  if (*text == "true") return true;
  if (*text == "false") return false;
  return json_of<bool>(*text).value_or(false);
}

// The keys of a nested label map whose value is true, in key order.
std::vector<std::string> labels_of(const Document& doc, const automerge::Value& value,
                                   const std::string& photo_id, reading::NestedObjects* nested) {
  std::vector<std::string> labels;
  // A value that is not a map gives no labels. Entries whose value is not boolean true are
  // dropped, so a false entry removes a label.
  if (!value.is_object || value.obj_type != ObjType::Map) return labels;
  if (nested) nested->of_photos.emplace_back(value.obj_id, photo_id);
  for (auto& [label, on] : doc.map_entries(value.obj_id)) {
    if (is_true(on)) labels.push_back(std::move(label));
  }
  return labels;
}

// A per-photograph map of the split layout and how its value goes into the photograph. Applied
// in this order: the components of an analysis go over the analysis record.
struct PhotoField {
  // Points to the LibraryMaps member holding this field's map; a missing map is simply skipped by
  // readers.
  std::optional<ObjId> LibraryMaps::*map;
  void (*apply)(const Document& doc, LibraryPhoto& photo, const automerge::Value& value,
                reading::NestedObjects* nested);
};

// Order matters: analysis comes before analysis_ocr and analysis_vision, so the component texts
// overwrite the matching members of a whole analysis record. Moving analysis later would wipe the
// components out.
constexpr PhotoField kPhotoFields[] = {
    {&LibraryMaps::favorite, [](const Document&, LibraryPhoto& photo, const automerge::Value& value,
                                reading::NestedObjects*) { photo.favorite = favorite_of(value); }},
    {&LibraryMaps::folder,
     [](const Document&, LibraryPhoto& photo, const automerge::Value& value,
        reading::NestedObjects*) { photo.folder = json_value<std::string>(value); }},
    {&LibraryMaps::people,
     [](const Document& doc, LibraryPhoto& photo, const automerge::Value& value,
        reading::NestedObjects* nested) {
       photo.people = labels_of(doc, value, photo.id, nested);
     }},
    {&LibraryMaps::tags,
     [](const Document& doc, LibraryPhoto& photo, const automerge::Value& value,
        reading::NestedObjects* nested) { photo.tags = labels_of(doc, value, photo.id, nested); }},
    {&LibraryMaps::captured_at,
     [](const Document&, LibraryPhoto& photo, const automerge::Value& value,
        reading::NestedObjects*) { photo.captured_at = json_value<std::string>(value); }},
    {&LibraryMaps::location,
     [](const Document&, LibraryPhoto& photo, const automerge::Value& value,
        reading::NestedObjects*) { photo.location = json_value<PhotoLocation>(value); }},
    {&LibraryMaps::analysis,
     [](const Document&, LibraryPhoto& photo, const automerge::Value& value,
        reading::NestedObjects*) { photo.analysis = json_value<ImageAnalysis>(value); }},
    {&LibraryMaps::analysis_ocr,
     [](const Document&, LibraryPhoto& photo, const automerge::Value& value,
        reading::NestedObjects*) {
       auto ocr = json_value<OcrAnalysisComponent>(value);
       if (!ocr) return;
       // A component with no whole analysis record still produces an analysis holding just that
       // component.
       if (!photo.analysis) photo.analysis.emplace();
       photo.analysis->ocr_text = std::move(ocr->text);
       photo.analysis->ocr_provenance = std::move(ocr->provenance);
     }},
    {&LibraryMaps::analysis_vision,
     [](const Document&, LibraryPhoto& photo, const automerge::Value& value,
        reading::NestedObjects*) {
       auto vision = json_value<VisionAnalysisComponent>(value);
       if (!vision) return;
       if (!photo.analysis) photo.analysis.emplace();
       photo.analysis->description = std::move(vision->description);
       photo.analysis->objects = std::move(vision->objects);
       photo.analysis->pets = std::move(vision->pets);
       photo.analysis->vision_provenance = std::move(vision->provenance);
     }},
};

// The image record of the core map; false when it is not one.
bool read_core(const automerge::Value& value, LibraryPhoto& photo) {
  // Only photo.image is filled; the id and the other fields are left to the caller.
  const auto* text = text_of(value);
  if (!text || *text == "null") return false;
  auto parsed = parse_json(*text);
  return parsed && !parsed->is_null() && fields::read_into(*parsed, photo.image);
}

std::optional<Album> read_album(const Document& doc, const ObjId& albums, const std::string& id,
                                reading::NestedObjects* nested) {
  auto entry = access::child(doc, albums, id, ObjType::Map);
  if (!entry) return std::nullopt;
  if (nested) nested->of_albums.emplace_back(*entry, id);
  Album album;
  album.id = id;
  album.name = access::string_at(doc, *entry, keys::kAlbumName).value_or("");
  // A JSON text of ids wins over a list under the same key. Text that parses but does not read as
  // ids leaves the list empty, and text that does not parse at all also leaves it empty.
  if (auto text = access::string_at(doc, *entry, keys::kAlbumPhotoIds)) {
    if (auto parsed = parse_json(*text)) {
      if (!fields::read_into(*parsed, album.photo_ids)) album.photo_ids.clear();
    }
  } else if (auto list = access::child(doc, *entry, keys::kAlbumPhotoIds, ObjType::List)) {
    if (nested) nested->of_albums.emplace_back(*list, id);
    album.photo_ids = access::strings_of(doc, *list);
  }
  return album;
}

}  // namespace

namespace reading {

std::optional<ObjId> library_map(const Document& doc) {
  return access::child(doc, ObjId::root(), keys::kLibrary, ObjType::Map);
}

PhotoLibrary read_older_library(const Document& doc) {
  auto text = access::string_at(doc, ObjId::root(), keys::kOlderLibrary);
  // No older text, or unreadable text, gives an empty library, never an error.
  if (!text) return {};
  auto older = read_json_text<PhotoLibrary>(*text);
  return older ? std::move(*older) : PhotoLibrary{};
}

ListedIds listed_photo_ids(const Document& doc, const LibraryMaps& maps) {
  // The core map names the photographs once it exists; before that, the older per-photograph map
  // does.
  return ordered_ids(doc, maps.photo_order, maps.core ? maps.core : maps.older_photos);
}

// Each per-photograph map is walked once: every map lists its keys in the same sorted order as
// the core map, so one merged walk pairs each entry with its photograph, rather than looking
// every id up in every map.
std::vector<LibraryPhoto> read_photos(const Document& doc, const LibraryMaps& maps,
                                      const std::vector<std::string>& ids, NestedObjects* nested) {
  // Core entries are taken to be sorted by key; both the lower_bound and the merged walk below
  // rely on that.
  const Entries core = entries_of(doc, maps.core);
  // Photographs are large; each is built in place in the result, never in a scratch copy.
  constexpr std::size_t kNotRead = SIZE_MAX;
  // Maps a core slot to the index of the photograph built from it. kNotRead marks slots that are
  // removed, unreadable, not asked for, or read from the older layout.
  std::vector<std::size_t> read_at(core.size(), kNotRead);
  std::vector<LibraryPhoto> photos;
  auto each = [&](const std::optional<ObjId>& map, auto&& read) {
    std::size_t slot = 0;
    for (auto& [key, value] : entries_of(doc, map)) {
      while (slot < core.size() && core[slot].first < key) ++slot;
      if (slot == core.size()) break;
      if (core[slot].first == key) read(slot, value);
    }
  };
  std::vector<char> removed(core.size(), 0);
  // Removal flags are gathered by slot up front, so each id below needs no extra lookup.
  each(maps.removed_photos,
       [&](std::size_t slot, const automerge::Value& value) { removed[slot] = is_true(value); });

  photos.reserve(ids.size());
  for (const auto& id : ids) {
    auto at = std::ranges::lower_bound(core, id, {}, &Entries::value_type::first);
    const bool in_core = at != core.end() && at->first == id;
    const auto slot = static_cast<std::size_t>(at - core.begin());
    // Ids missing from core have no slot, so their removal flag is looked up in the map directly.
    if (in_core ? removed[slot] != 0
                : maps.removed_photos &&
                      access::bool_at(doc, *maps.removed_photos, id).value_or(false)) {
      continue;
    }
    if (in_core) {
      auto& photo = photos.emplace_back();
      if (read_core(at->second, photo)) {
        photo.id = id;
        read_at[slot] = photos.size() - 1;
        continue;
      }
      // An unreadable core record is dropped, and the id falls through to the older layout.
      photos.pop_back();
    }
    // Photographs built from the older layout get none of the field maps below, since read_at
    // never points to them.
    if (maps.older_photos) {
      if (auto older = read_older_photo(doc, *maps.older_photos, id, nested)) {
        photos.push_back(std::move(*older));
      }
    }
  }
  // Fields are applied only after all photographs are built. Nothing is appended to photos from
  // here on, so the indices in read_at stay valid.
  for (const auto& field : kPhotoFields) {
    each(maps.*field.map, [&](std::size_t slot, const automerge::Value& value) {
      if (read_at[slot] != kNotRead) field.apply(doc, photos[read_at[slot]], value, nested);
    });
  }
  return photos;
}

// Single-id counterpart of read_photos. Direct lookups replace the merged walk, fields are applied
// in the same kPhotoFields order, and the older layout is again the fallback.
std::optional<LibraryPhoto> read_photo(const Document& doc, const LibraryMaps& maps,
                                       const std::string& id, NestedObjects* nested) {
  if (maps.removed_photos && access::bool_at(doc, *maps.removed_photos, id).value_or(false)) {
    return std::nullopt;
  }
  const automerge::Prop key(id);
  if (maps.core) {
    if (auto core = doc.get(*maps.core, key)) {
      LibraryPhoto photo;
      if (read_core(*core, photo)) {
        photo.id = id;
        for (const auto& field : kPhotoFields) {
          const auto& map = maps.*field.map;
          if (!map) continue;
          if (auto value = doc.get(*map, key)) field.apply(doc, photo, *value, nested);
        }
        return photo;
      }
    }
  }
  if (maps.older_photos) return read_older_photo(doc, *maps.older_photos, id, nested);
  return std::nullopt;
}

std::vector<Album> read_albums(const Document& doc, const LibraryMaps& maps,
                               NestedObjects* nested) {
  std::vector<Album> albums;
  if (!maps.albums) return albums;
  // Order list first, then the remaining album keys; removal flags are checked before each album
  // is built.
  for (const auto& id : ordered_ids(doc, maps.album_order, maps.albums).ids) {
    if (maps.removed_albums && access::bool_at(doc, *maps.removed_albums, id).value_or(false)) {
      continue;
    }
    if (auto album = read_album(doc, *maps.albums, id, nested)) albums.push_back(std::move(*album));
  }
  return albums;
}

}  // namespace reading

LibraryMaps library_maps(const Document& doc, const ObjId& library) {
  // Each map is looked up once by key and type; order lists are looked up as lists.
  auto map = [&](std::string_view key) { return access::child(doc, library, key, ObjType::Map); };
  LibraryMaps maps;
  maps.library = library;
  maps.older_photos = map(keys::kOlderPhotos);
  maps.core = map(keys::kPhotoCore);
  maps.favorite = map(keys::kPhotoFavorite);
  maps.folder = map(keys::kPhotoFolder);
  maps.people = map(keys::kPhotoPeople);
  maps.tags = map(keys::kPhotoTags);
  maps.captured_at = map(keys::kPhotoCapturedAt);
  maps.analysis = map(keys::kPhotoAnalysis);
  maps.analysis_ocr = map(keys::kPhotoAnalysisOcr);
  maps.analysis_vision = map(keys::kPhotoAnalysisVision);
  maps.location = map(keys::kPhotoLocation);
  maps.albums = map(keys::kAlbums);
  maps.removed_photos = map(keys::kRemovedPhotos);
  maps.removed_albums = map(keys::kRemovedAlbums);
  maps.photo_order = access::child(doc, library, keys::kPhotoOrder, ObjType::List);
  maps.album_order = access::child(doc, library, keys::kAlbumOrder, ObjType::List);
  return maps;
}

PhotoLibrary read_library(const Document& doc) {
  auto library = reading::library_map(doc);
  // Without a library map, the older whole-library JSON text is the only source.
  if (!library) return reading::read_older_library(doc);
  const LibraryMaps maps = library_maps(doc, *library);
  PhotoLibrary out;
  // nullptr here: nested objects are gathered only by callers that ask for them.
  out.photos = reading::read_photos(doc, maps, reading::listed_photo_ids(doc, maps).ids, nullptr);
  out.albums = reading::read_albums(doc, maps, nullptr);
  return out;
}

bool holds_photo_library(const Document& doc) {
  const ObjId root = ObjId::root();
  // Any value under the older key counts, even one that would not parse.
  return access::child(doc, root, keys::kLibrary, ObjType::Map).has_value() ||
         doc.get(root, automerge::Prop(std::string(keys::kOlderLibrary))).has_value();
}

}  // namespace quen::photos
