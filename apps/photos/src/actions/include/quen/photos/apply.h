#pragma once

#include <automerge/automerge.h>

#include "quen/base/error.h"
#include "quen/photos/photos_action.h"

namespace quen::photos {

// Validates the action completely and, when it is accepted, changes the library (and the open
// image) through the document's open transaction. A refusal carries the message people see and
// leaves the document untouched. Nothing is committed here.
Status apply_action(automerge::Document& doc, const PhotosAction& action);

}  // namespace quen::photos
