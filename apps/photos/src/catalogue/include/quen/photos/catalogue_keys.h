#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quen/photos/records.h"

// The keys the photos catalogue groups photographs by, and how it cuts long texts into parts.
namespace quen::photos {

// "{lat}:{lon}:{label}": the coordinates times 10000, rounded half away from zero and clamped to
// 32 bits (NaN gives 0), and the location's label or nothing.
std::string place_key(const PhotoLocation& location);

// The label a place is shown under: the location's label, or "Shared location".
std::string place_label(const PhotoLocation& location);

// The capture day ("2024-05-06") and month ("2024-05") of a stored capture time whose first ten
// characters form a valid Gregorian date; none otherwise. The rest of the text is not examined.
struct CaptureKeys {
  std::string day;
  std::string month;
};
std::optional<CaptureKeys> capture_keys(std::string_view captured_at);

// Cuts a text into parts of at most `max_bytes` bytes of UTF-8, only between characters; a part
// always takes at least one character.
std::vector<std::string_view> text_parts(std::string_view text, std::size_t max_bytes);

}  // namespace quen::photos
