#include <map>
#include <unordered_map>
#include <unordered_set>

#include "doc_access.h"
#include "keys.h"
#include "layout_reading.h"
#include "metadata_index.h"
#include "quen/photos/library.h"
#include "quen/photos/records_json.h"
#include "schema.h"

namespace quen::photos {
namespace {

using automerge::Document;
using automerge::ObjId;
using automerge::ObjType;

template <typename T>
std::string json_or_null(const std::optional<T>& value) {
  return value ? to_json_text(*value) : std::string("null");
}
std::string json_or_null(const std::optional<std::string>& value) {
  return value ? quen::to_json_text(Json(*value)) : std::string("null");
}

std::optional<OcrAnalysisComponent> ocr_part(const std::optional<ImageAnalysis>& analysis) {
  if (!analysis || !analysis->ocr_provenance) return std::nullopt;
  return OcrAnalysisComponent{analysis->ocr_text, *analysis->ocr_provenance};
}

std::optional<VisionAnalysisComponent> vision_part(const std::optional<ImageAnalysis>& analysis) {
  if (!analysis || !analysis->vision_provenance) return std::nullopt;
  return VisionAnalysisComponent{analysis->description, analysis->objects, analysis->pets,
                                 *analysis->vision_provenance};
}

bool holds(const std::vector<std::string>& list, const std::string& label) {
  return std::ranges::find(list, label) != list.end();
}

// One photograph's label map: a nested map of label -> boolean, so that concurrent additions
// of different labels merge. Without a previous photograph the labels the map still holds (those
// of a removed photograph being imported again) are the ones to switch off.
void write_labels(Document& doc, const ObjId& map, const std::string& id,
                  const std::vector<std::string>* old_labels,
                  const std::vector<std::string>& new_labels) {
  auto nested = access::child(doc, map, id, ObjType::Map);
  if (!nested) {
    auto made = doc.put_object(map, automerge::Prop(id), ObjType::Map);
    if (!made) return;
    for (const auto& label : new_labels) access::put(doc, *made, label, true);
    return;
  }
  std::vector<std::string> stored;
  if (old_labels == nullptr) {
    stored = access::true_keys(doc, *nested);
    old_labels = &stored;
  }
  for (const auto& label : *old_labels) {
    if (!holds(new_labels, label)) access::put(doc, *nested, label, false);
  }
  for (const auto& label : new_labels) {
    if (!holds(*old_labels, label)) access::put(doc, *nested, label, true);
  }
}

void write_photo(Document& doc, const LibraryMaps& maps, const LibraryPhoto& photo,
                 const LibraryPhoto* old) {
  const std::string& id = photo.id;
  if (old == nullptr && maps.removed_photos)
    access::erase_if_present(doc, *maps.removed_photos, id);
  auto put_text = [&](const std::optional<ObjId>& map, std::string text) {
    if (map) access::put(doc, *map, id, std::move(text));
  };
  if (!old || old->image != photo.image) put_text(maps.core, to_json_text(photo.image));
  if (!old || old->favorite != photo.favorite) {
    put_text(maps.favorite, photo.favorite ? "true" : "false");
  }
  if (!old || old->folder != photo.folder) put_text(maps.folder, json_or_null(photo.folder));
  if (!old || old->captured_at != photo.captured_at) {
    put_text(maps.captured_at, json_or_null(photo.captured_at));
  }
  if (maps.people && (!old || old->people != photo.people)) {
    write_labels(doc, *maps.people, id, old ? &old->people : nullptr, photo.people);
  }
  if (maps.tags && (!old || old->tags != photo.tags)) {
    write_labels(doc, *maps.tags, id, old ? &old->tags : nullptr, photo.tags);
  }
  const std::optional<ImageAnalysis> no_analysis;
  const auto& old_analysis = old ? old->analysis : no_analysis;
  if (!old || old_analysis != photo.analysis) {
    put_text(maps.analysis, json_or_null(photo.analysis));
  }
  auto new_ocr = ocr_part(photo.analysis);
  if (!old || ocr_part(old_analysis) != new_ocr) put_text(maps.analysis_ocr, json_or_null(new_ocr));
  auto new_vision = vision_part(photo.analysis);
  if (!old || vision_part(old_analysis) != new_vision) {
    put_text(maps.analysis_vision, json_or_null(new_vision));
  }
  if (!old || old->location != photo.location) {
    put_text(maps.location, json_or_null(photo.location));
  }
}

void append_to_list(Document& doc, const std::optional<ObjId>& list, const std::string& id) {
  if (!list) return;
  (void)doc.insert(*list, doc.length(*list), automerge::ScalarValue(id));
}

void write_album(Document& doc, const LibraryMaps& maps, const Album& album, const Album* old) {
  if (old == nullptr && maps.removed_albums) {
    access::erase_if_present(doc, *maps.removed_albums, album.id);
  }
  if (!maps.albums) return;
  auto nested = access::ensure(doc, *maps.albums, album.id, ObjType::Map);
  if (!nested) return;
  if (!old || old->name != album.name) {
    access::put(doc, *nested, keys::kAlbumName, album.name);
  }
  if (!old || old->photo_ids != album.photo_ids) {
    access::put(doc, *nested, keys::kAlbumPhotoIds, to_json_text_of_ids(album.photo_ids));
  }
}

}  // namespace

std::string to_json_text_of_ids(const std::vector<std::string>& ids) {
  return quen::to_json_text(fields::write_value(ids));
}

void write_library_over(Document& doc, const LibraryMaps& maps, const PhotoLibrary& old,
                        const PhotoLibrary& library) {
  const bool older_photos_empty = !maps.older_photos || doc.length(*maps.older_photos) == 0;
  const bool order_empty = !maps.photo_order || doc.length(*maps.photo_order) == 0;
  // Fast path for a first import into an empty library: every photograph at once and the order
  // in one splice. It is taken only while the order list is empty, so that the positions of
  // removed photographs are never dropped from it.
  if (old.photos.empty() && library.albums.empty() && older_photos_empty && order_empty &&
      maps.photo_order) {
    std::vector<automerge::ScalarValue> ids;
    ids.reserve(library.photos.size());
    for (const auto& photo : library.photos) {
      write_photo(doc, maps, photo, nullptr);
      ids.emplace_back(photo.id);
    }
    (void)doc.splice(*maps.photo_order, 0, doc.length(*maps.photo_order), ids);
    rebuild_metadata_index(doc, maps.library, library);
    return;
  }

  std::unordered_set<std::string> listed;
  if (maps.photo_order) {
    for (auto& id : access::strings_of(doc, *maps.photo_order)) listed.insert(std::move(id));
  }
  std::unordered_map<std::string_view, const LibraryPhoto*> old_photos;
  for (const auto& photo : old.photos) old_photos.emplace(photo.id, &photo);
  std::unordered_set<std::string_view> new_ids;
  for (const auto& photo : library.photos) {
    new_ids.insert(photo.id);
    auto found = old_photos.find(photo.id);
    const LibraryPhoto* previous = found == old_photos.end() ? nullptr : found->second;
    if (previous == nullptr || *previous != photo) write_photo(doc, maps, photo, previous);
    if (listed.insert(photo.id).second) append_to_list(doc, maps.photo_order, photo.id);
  }
  for (const auto& photo : old.photos) {
    if (!new_ids.contains(photo.id) && maps.removed_photos) {
      access::put(doc, *maps.removed_photos, photo.id, true);
    }
  }

  std::unordered_set<std::string> listed_albums;
  if (maps.album_order) {
    for (auto& id : access::strings_of(doc, *maps.album_order)) listed_albums.insert(std::move(id));
  }
  std::unordered_set<std::string_view> new_album_ids;
  for (const auto& album : library.albums) {
    new_album_ids.insert(album.id);
    const Album* previous = old.find_album(album.id);
    if (previous == nullptr || *previous != album) write_album(doc, maps, album, previous);
    if (listed_albums.insert(album.id).second) append_to_list(doc, maps.album_order, album.id);
  }
  for (const auto& album : old.albums) {
    if (!new_album_ids.contains(album.id) && maps.removed_albums) {
      access::put(doc, *maps.removed_albums, album.id, true);
    }
  }
  rebuild_metadata_index(doc, maps.library, library);
}

void write_library(Document& doc, const PhotoLibrary& library, const PhotoLibrary& current) {
  auto root_map = ensure_schema_for(doc, current);
  if (!root_map) return;
  write_library_over(doc, library_maps(doc, *root_map), current, library);
}

void write_library(Document& doc, const PhotoLibrary& library) {
  write_library(doc, library, read_library(doc));
}

}  // namespace quen::photos
