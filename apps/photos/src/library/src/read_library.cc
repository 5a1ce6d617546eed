#include <unordered_set>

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

// A JSON text value of a map entry read as T; none for a missing entry, "null" or bad text.
template <typename T>
std::optional<T> json_entry(const Document& doc, const std::optional<ObjId>& map,
                            std::string_view id) {
  if (!map) return std::nullopt;
  auto text = access::string_at(doc, *map, id);
  if (!text || *text == "null") return std::nullopt;
  auto parsed = parse_json(*text);
  if (!parsed || parsed->is_null()) return std::nullopt;
  T out{};
  if (!fields::read_into(*parsed, out)) return std::nullopt;
  return out;
}

std::optional<std::uint32_t> size_at(const Document& doc, const ObjId& obj, std::string_view key) {
  auto value = doc.get(obj, automerge::Prop(std::string(key)));
  if (!value || value->is_object) return std::nullopt;
  const auto& scalar = value->scalar;
  if (const auto* u = scalar.get_if<std::uint64_t>(); u && *u <= UINT32_MAX) {
    return static_cast<std::uint32_t>(*u);
  }
  if (const auto* i = scalar.get_if<std::int64_t>(); i && *i >= 0 && *i <= INT64_C(4294967295)) {
    return static_cast<std::uint32_t>(*i);
  }
  if (const auto* f = scalar.get_if<double>(); f && *f >= 0 && *f <= 4294967295.0) {
    return static_cast<std::uint32_t>(*f);
  }
  return std::nullopt;
}

// A photograph of the older per-photograph layout (a nested map of plain values).
std::optional<LibraryPhoto> read_older_photo(const Document& doc, const ObjId& photos,
                                             const std::string& id) {
  auto entry = access::child(doc, photos, id, ObjType::Map);
  if (!entry) return std::nullopt;
  LibraryPhoto photo;
  photo.id = id;
  photo.image.name = access::string_at(doc, *entry, "name").value_or("");
  photo.image.path = access::string_at(doc, *entry, "path").value_or("");
  photo.image.width = size_at(doc, *entry, "width").value_or(0);
  photo.image.height = size_at(doc, *entry, "height").value_or(0);
  photo.image.content = access::string_at(doc, *entry, "content");
  photo.favorite = access::bool_at(doc, *entry, "favorite").value_or(false);
  photo.folder = access::string_at(doc, *entry, "folder");
  if (auto list = access::child(doc, *entry, "people", ObjType::List)) {
    photo.people = access::strings_of(doc, *list);
  }
  if (auto list = access::child(doc, *entry, "tags", ObjType::List)) {
    photo.tags = access::strings_of(doc, *list);
  }
  photo.captured_at = access::string_at(doc, *entry, "captured_at");
  if (auto text = access::string_at(doc, *entry, "analysis")) {
    if (auto analysis = read_json_text<ImageAnalysis>(*text)) photo.analysis = std::move(*analysis);
  }
  if (auto text = access::string_at(doc, *entry, "location")) {
    if (auto location = read_json_text<PhotoLocation>(*text)) photo.location = std::move(*location);
  }
  return photo;
}

std::vector<std::string> labels_of(const Document& doc, const std::optional<ObjId>& map,
                                   std::string_view id) {
  if (!map) return {};
  auto nested = access::child(doc, *map, id, ObjType::Map);
  if (!nested) return {};
  return access::true_keys(doc, *nested);
}

// Ids from the order list (each once) followed by the map's keys the list did not name.
std::vector<std::string> ordered_ids(const Document& doc, const std::optional<ObjId>& order,
                                     const std::optional<ObjId>& map) {
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  if (order) {
    for (auto& id : access::strings_of(doc, *order)) {
      if (seen.insert(id).second) ids.push_back(std::move(id));
    }
  }
  if (map) {
    for (auto& key : doc.keys(*map)) {
      if (!seen.contains(key)) ids.push_back(std::move(key));
    }
  }
  return ids;
}

// A per-photograph map, and which ids it holds when it holds few of them. Looking up an id the
// map does not hold costs as much as one it does, so a sparse map's keys are listed once and
// only its own ids are looked up; an empty map is not looked into at all.
class PhotoMap {
 public:
  PhotoMap(const Document& doc, const std::optional<ObjId>& map, std::size_t photos) : map_(map) {
    if (!map_) return;
    const std::size_t held = doc.length(*map_);
    if (held == 0) {
      map_.reset();
    } else if (held * 2 < photos) {
      auto keys = doc.keys(*map_);
      held_.emplace(std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
    }
  }
  // The map when it may hold `id`; none when it certainly does not.
  const std::optional<ObjId>& for_id(const std::string& id) const {
    static const std::optional<ObjId> kNone;
    return held_ && !held_->contains(id) ? kNone : map_;
  }

 private:
  std::optional<ObjId> map_;
  std::optional<std::unordered_set<std::string>> held_;
};

struct PhotoMaps {
  PhotoMaps(const Document& doc, const LibraryMaps& maps, std::size_t photos)
      : favorite(doc, maps.favorite, photos),
        folder(doc, maps.folder, photos),
        people(doc, maps.people, photos),
        tags(doc, maps.tags, photos),
        captured_at(doc, maps.captured_at, photos),
        location(doc, maps.location, photos),
        analysis(doc, maps.analysis, photos),
        analysis_ocr(doc, maps.analysis_ocr, photos),
        analysis_vision(doc, maps.analysis_vision, photos),
        removed(doc, maps.removed_photos, photos) {}
  PhotoMap favorite, folder, people, tags, captured_at, location, analysis, analysis_ocr,
      analysis_vision, removed;
};

bool tombstoned(const Document& doc, const std::optional<ObjId>& removed, std::string_view id) {
  return removed && access::bool_at(doc, *removed, id).value_or(false);
}

// "true" and "false" are by far the most common favorite texts; anything else is read as JSON.
bool favorite_at(const Document& doc, const std::optional<ObjId>& map, const std::string& id) {
  if (!map) return false;
  auto text = access::string_at(doc, *map, id);
  if (!text) return false;
  if (*text == "true") return true;
  if (*text == "false") return false;
  return json_entry<bool>(doc, map, id).value_or(false);
}

std::optional<LibraryPhoto> read_split_photo(const Document& doc, const LibraryMaps& maps,
                                             const PhotoMaps& held, const std::string& id) {
  auto image = json_entry<OpenImage>(doc, maps.core, id);
  if (!image) return std::nullopt;
  LibraryPhoto photo;
  photo.id = id;
  photo.image = std::move(*image);
  photo.favorite = favorite_at(doc, held.favorite.for_id(id), id);
  photo.folder = json_entry<std::string>(doc, held.folder.for_id(id), id);
  photo.people = labels_of(doc, held.people.for_id(id), id);
  photo.tags = labels_of(doc, held.tags.for_id(id), id);
  photo.captured_at = json_entry<std::string>(doc, held.captured_at.for_id(id), id);
  photo.location = json_entry<PhotoLocation>(doc, held.location.for_id(id), id);
  photo.analysis = json_entry<ImageAnalysis>(doc, held.analysis.for_id(id), id);
  if (auto ocr = json_entry<OcrAnalysisComponent>(doc, held.analysis_ocr.for_id(id), id)) {
    if (!photo.analysis) photo.analysis.emplace();
    photo.analysis->ocr_text = std::move(ocr->text);
    photo.analysis->ocr_provenance = std::move(ocr->provenance);
  }
  if (auto vision = json_entry<VisionAnalysisComponent>(doc, held.analysis_vision.for_id(id), id)) {
    if (!photo.analysis) photo.analysis.emplace();
    photo.analysis->description = std::move(vision->description);
    photo.analysis->objects = std::move(vision->objects);
    photo.analysis->pets = std::move(vision->pets);
    photo.analysis->vision_provenance = std::move(vision->provenance);
  }
  return photo;
}

std::optional<Album> read_album(const Document& doc, const ObjId& albums, const std::string& id) {
  auto entry = access::child(doc, albums, id, ObjType::Map);
  if (!entry) return std::nullopt;
  Album album;
  album.id = id;
  album.name = access::string_at(doc, *entry, keys::kAlbumName).value_or("");
  if (auto text = access::string_at(doc, *entry, keys::kAlbumPhotoIds)) {
    if (auto parsed = parse_json(*text)) {
      if (!fields::read_into(*parsed, album.photo_ids)) album.photo_ids.clear();
    }
  } else if (auto list = access::child(doc, *entry, keys::kAlbumPhotoIds, ObjType::List)) {
    album.photo_ids = access::strings_of(doc, *list);
  }
  return album;
}

}  // namespace

LibraryMaps library_maps(const Document& doc, const ObjId& library) {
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
  const ObjId root = ObjId::root();
  auto library = access::child(doc, root, keys::kLibrary, ObjType::Map);
  if (!library) {
    auto text = access::string_at(doc, root, keys::kOlderLibrary);
    if (!text) return {};
    auto older = read_json_text<PhotoLibrary>(*text);
    return older ? std::move(*older) : PhotoLibrary{};
  }
  const LibraryMaps maps = library_maps(doc, *library);

  PhotoLibrary out;
  const auto& listed_map = maps.core ? maps.core : maps.older_photos;
  const auto ids = ordered_ids(doc, maps.photo_order, listed_map);
  const PhotoMaps held(doc, maps, ids.size());
  out.photos.reserve(ids.size());
  for (const auto& id : ids) {
    if (tombstoned(doc, held.removed.for_id(id), id)) continue;
    auto photo = read_split_photo(doc, maps, held, id);
    if (!photo && maps.older_photos) photo = read_older_photo(doc, *maps.older_photos, id);
    if (photo) out.photos.push_back(std::move(*photo));
  }
  if (maps.albums) {
    for (const auto& id : ordered_ids(doc, maps.album_order, maps.albums)) {
      if (tombstoned(doc, maps.removed_albums, id)) continue;
      if (auto album = read_album(doc, *maps.albums, id)) out.albums.push_back(std::move(*album));
    }
  }
  return out;
}

bool holds_photo_library(const Document& doc) {
  const ObjId root = ObjId::root();
  return access::child(doc, root, keys::kLibrary, ObjType::Map).has_value() ||
         doc.get(root, automerge::Prop(std::string(keys::kOlderLibrary))).has_value();
}

}  // namespace quen::photos
