#pragma once

#include <optional>

#include <automerge/automerge.h>

#include "quen/photos/records.h"

// The shared photo library inside its CRDT document: materialising it and writing a changed
// library back as the smallest set of changes. Nothing here commits; the caller does.
namespace quen::photos {

// Never fails: a missing or malformed part yields an empty or shorter library.
PhotoLibrary read_library(const automerge::Document& doc);

// Creates whatever part of the layout is missing (moving an older single-key library into the
// split layout) and brings the metadata index up to date. The "photos_library" map, or none when
// it could not be made.
std::optional<automerge::ObjId> ensure_library_schema(automerge::Document& doc);

// Writes only the differences between the library the document holds and `library`.
void write_library(automerge::Document& doc, const PhotoLibrary& library);
// The same, for a caller that has just read the library: `current` must be what read_library
// returned for this document, with nothing written since.
void write_library(automerge::Document& doc, const PhotoLibrary& library,
                   const PhotoLibrary& current);

// Does the document hold a photo library (the split layout or the older single key)?
bool holds_photo_library(const automerge::Document& doc);

}  // namespace quen::photos
