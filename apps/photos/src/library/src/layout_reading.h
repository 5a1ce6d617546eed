#pragma once

#include <optional>

#include <automerge/automerge.h>

// The objects of the split layout, each looked up once per read or write.
namespace quen::photos {

struct LibraryMaps {
  automerge::ObjId library;
  std::optional<automerge::ObjId> older_photos, core, favorite, folder, people, tags, captured_at,
      analysis, analysis_ocr, analysis_vision, location, albums, removed_photos, removed_albums,
      photo_order, album_order;
};

LibraryMaps library_maps(const automerge::Document& doc, const automerge::ObjId& library);

}  // namespace quen::photos
