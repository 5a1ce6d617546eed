#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <automerge/automerge.h>

#include "quen/photos/records.h"

// The objects of the split layout, each looked up once per read or write, and the pieces a
// whole read is made of, for a reader that re-reads only what changed.
namespace quen::photos {

struct LibraryMaps {
  automerge::ObjId library;
  std::optional<automerge::ObjId> older_photos, core, favorite, folder, people, tags, captured_at,
      analysis, analysis_ocr, analysis_vision, location, albums, removed_photos, removed_albums,
      photo_order, album_order;
};

LibraryMaps library_maps(const automerge::Document& doc, const automerge::ObjId& library);

namespace reading {

// The nested objects a read went through (label maps, older per-photograph maps and their lists,
// album maps and their lists), each with the id of the photograph or album it belongs to: a
// change inside one of them changes that photograph or album.
struct NestedObjects {
  std::vector<std::pair<automerge::ObjId, std::string>> of_photos;
  std::vector<std::pair<automerge::ObjId, std::string>> of_albums;
};

// The "photos_library" map, none for the older single-key layout or an empty document.
std::optional<automerge::ObjId> library_map(const automerge::Document& doc);

// The library of the older single key: the whole library as one JSON text.
PhotoLibrary read_older_library(const automerge::Document& doc);

// The ids a whole read lists, in order: the photo order list (each id once), then the
// photographs it missed.
struct ListedIds {
  std::vector<std::string> ids;
  std::size_t from_order = 0;    // how many of them the order list gave
  std::size_t order_length = 0;  // the order list's length
};
ListedIds listed_photo_ids(const automerge::Document& doc, const LibraryMaps& maps);

// The listed photographs `ids` as a whole read gives them (removed and unreadable ones left out).
std::vector<LibraryPhoto> read_photos(const automerge::Document& doc, const LibraryMaps& maps,
                                      const std::vector<std::string>& ids, NestedObjects* nested);

// One listed photograph as a whole read gives it; none when it is removed or unreadable.
std::optional<LibraryPhoto> read_photo(const automerge::Document& doc, const LibraryMaps& maps,
                                       const std::string& id, NestedObjects* nested);

// The albums in order, removed ones left out.
std::vector<Album> read_albums(const automerge::Document& doc, const LibraryMaps& maps,
                               NestedObjects* nested);

}  // namespace reading
}  // namespace quen::photos
