#pragma once

#include <optional>
#include <string>
#include <vector>

#include <automerge/automerge.h>

#include "layout_reading.h"
#include "quen/photos/records.h"

namespace quen::photos {

// Ensures the schema when the caller has already read the current library (`current`).
std::optional<automerge::ObjId> ensure_schema_for(automerge::Document& doc,
                                                  const PhotoLibrary& current);

// Writes the differences between `old` (what the document holds) and `library`.
void write_library_over(automerge::Document& doc, const LibraryMaps& maps, const PhotoLibrary& old,
                        const PhotoLibrary& library);

std::string to_json_text_of_ids(const std::vector<std::string>& ids);

}  // namespace quen::photos
