/*
 * Builds the keys the catalogue groups photographs by and cuts long texts into parts at character
 * boundaries. Place keys scale coordinates to whole ten-thousandths of a degree, so readings that
 * round alike share a place, and a missing label and an empty label give the same key.
 */
#include "quen/photos/catalogue_keys.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "quen/base/unicode.h"
#include "quen/photos/validation.h"

namespace quen::photos {
namespace {

int32_t scaled_coordinate(double degrees) {
  if (std::isnan(degrees)) return 0;
  // 43.3 scales to 433000, and -1.23456 to -12346.
  const double scaled = std::round(degrees * 10000.0);  // half away from zero
  // The range is checked on the double before casting, because casting a value outside the int32
  // range is undefined.
  if (scaled >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (scaled <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(scaled);
}

}  // namespace

std::string place_key(const PhotoLocation& location) {
  return fmt::format("{}:{}:{}", scaled_coordinate(location.latitude),
                     scaled_coordinate(location.longitude), location.label.value_or(""));
}

std::string place_label(const PhotoLocation& location) {
  return location.label ? *location.label : std::string("Shared location");
}

std::optional<CaptureKeys> capture_keys(std::string_view captured_at) {
  // "2024-05-06" alone is enough; anything shorter gives none.
  if (captured_at.size() < 10) return std::nullopt;
  const std::string_view date = captured_at.substr(0, 10);
  if (!rules::valid_date(date)) return std::nullopt;
  return CaptureKeys{std::string(date), std::string(date.substr(0, 7))};
}

std::vector<std::string_view> text_parts(std::string_view text, std::size_t max_bytes) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    unicode::decode_next(text, next);
    // A character that would overflow a part that already holds one starts the next part.
    if (next - start > max_bytes && pos > start) {
      parts.push_back(text.substr(start, pos - start));
      start = pos;
    }
    pos = next;
  }
  // An empty text gives no parts.
  if (pos > start) parts.push_back(text.substr(start, pos - start));
  return parts;
}

}  // namespace quen::photos
