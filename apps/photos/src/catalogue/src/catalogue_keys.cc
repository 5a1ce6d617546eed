#include "quen/photos/catalogue_keys.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "quen/base/unicode.h"

namespace quen::photos {
namespace {

int32_t scaled_coordinate(double degrees) {
  if (std::isnan(degrees)) return 0;
  const double scaled = std::round(degrees * 10000.0);  // half away from zero
  if (scaled >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (scaled <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(scaled);
}

bool digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int number(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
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
  if (captured_at.size() < 10) return std::nullopt;
  const std::string_view date = captured_at.substr(0, 10);
  if (date[4] != '-' || date[7] != '-') return std::nullopt;
  const std::string_view year = date.substr(0, 4);
  const std::string_view month = date.substr(5, 2);
  const std::string_view day = date.substr(8, 2);
  if (!digits(year) || !digits(month) || !digits(day)) return std::nullopt;
  const int m = number(month);
  const int d = number(day);
  if (m < 1 || m > 12 || d < 1 || d > days_in_month(number(year), m)) return std::nullopt;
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
  if (pos > start) parts.push_back(text.substr(start, pos - start));
  return parts;
}

}  // namespace quen::photos
