#pragma once

#include <automerge/automerge.h>

#include "quen/photos/records.h"

namespace quen::photos {

// Brings the per-dimension label counts of the "photos_library" map in line with `library`:
// entries of labels no photograph carries any more are deleted, changed counts are rewritten.
void rebuild_metadata_index(automerge::Document& doc, const automerge::ObjId& library_map,
                            const PhotoLibrary& library);

}  // namespace quen::photos
