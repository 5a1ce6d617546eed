/*
 * Combines crops on normalised rectangles. A region picked in what is shown is first turned back
 * through the current quarter turns into the unrotated frame. It is then mapped inside the current
 * crop. is_identity reports whether the edits change nothing.
 */
#include "quen/photos/crop.h"

#include <algorithm>
#include <cmath>

namespace quen::photos {
namespace {

double unit(double v) { return std::clamp(v, 0.0, 1.0); }

Rect01 clamped(Rect01 r) {
  r.x = unit(r.x);
  r.y = unit(r.y);
  // The width is limited to the space right of x, so x+w never passes 1. For example, x 0.8 with w
  // 0.5 gives w 0.2.
  r.w = std::clamp(r.w, 0.0, 1.0 - r.x);
  r.h = std::clamp(r.h, 0.0, 1.0 - r.y);
  return r;
}

}  // namespace

Edits compose_crop(const Edits& current, const std::optional<Rect01>& region) {
  if (!region) return current;
  Rect01 r = clamped(*region);
  for (int turn = 0; turn < current.rotate_quarters % 4; ++turn) {
    // Each turn maps the shown region back by one quarter. For example, {0.1,0.2,0.3,0.4} becomes
    // {0.2,0.6,0.4,0.3}.
    r = Rect01{r.y, 1.0 - r.x - r.w, r.h, r.w};
  }
  r = clamped(r);
  const Rect01 c = clamped(current.crop);
  const Rect01 composed = clamped(Rect01{c.x + c.w * r.x, c.y + c.h * r.y, c.w * r.w, c.h * r.h});
  return Edits{composed, current.rotate_quarters};
}

bool is_identity(const Edits& edits) {
  constexpr double kTolerance = 0.000001;
  const Rect01& c = edits.crop;
  return std::abs(c.x) <= kTolerance && std::abs(c.y) <= kTolerance &&
         std::abs(c.w - 1.0) <= kTolerance && std::abs(c.h - 1.0) <= kTolerance &&
         edits.rotate_quarters % 4 == 0;
}

}  // namespace quen::photos
