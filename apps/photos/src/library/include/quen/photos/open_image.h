#pragma once

#include <optional>

#include <automerge/automerge.h>

#include "quen/photos/records.h"

// The image open in the single-photograph editor and its non-destructive edit state. Both live
// beside the library in the same document and are not part of it.
namespace quen::photos {

// The open image: of several concurrent values, the first that reads as an image; none when no
// image is open.
std::optional<OpenImage> read_open_image(const automerge::Document& doc);

// The edit state of the open image; the whole image without rotation when none is stored. The
// older location of the edit state is read when the current one is missing.
Edits read_edits(const automerge::Document& doc);

// Stores the edit state (and retires the older location of it).
void write_edits(automerge::Document& doc, const Edits& edits);

// Opens an image: stores it as the open image, resets the edit state and adds a photograph for
// it to the library when its photograph is not there yet.
void open_image(automerge::Document& doc, const OpenImage& image);

// Closes the open image and resets the edit state.
void close_image(automerge::Document& doc);

}  // namespace quen::photos
