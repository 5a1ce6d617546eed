#pragma once

#include <optional>

#include "quen/photos/records.h"

// Cropping what is currently shown of the open photograph, and when its edits change nothing.
namespace quen::photos {

// The crop of a region given in the coordinates of the current view (rotated and cropped) of the
// image, in the image's own coordinates: the region clamped, turned back by the current rotation,
// then placed inside the current crop. No region keeps the edits as they are.
Edits compose_crop(const Edits& current, const std::optional<Rect01>& region);

// The whole image (within 0.000001 on every coordinate) and no rotation (a multiple of four).
bool is_identity(const Edits& edits);

}  // namespace quen::photos
