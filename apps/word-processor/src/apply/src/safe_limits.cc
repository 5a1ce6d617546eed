#include "safe_limits.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "quen/base/unicode.h"

namespace quen::wp::detail {
namespace {

const std::string* as_str(const AttrValue& value) { return std::get_if<std::string>(&value.value); }
const double* as_float(const AttrValue& value) { return std::get_if<double>(&value.value); }
const int64_t* as_int(const AttrValue& value) { return std::get_if<int64_t>(&value.value); }
bool is_bool(const AttrValue& value) { return std::holds_alternative<bool>(value.value); }

bool float_within(const AttrValue& value, double low, double high) {
  const double* number = as_float(value);
  return number != nullptr && finite_within(*number, low, high);
}

bool int_within(const AttrValue& value, int64_t low, int64_t high) {
  const int64_t* number = as_int(value);
  return number != nullptr && *number >= low && *number <= high;
}

bool alignment(const AttrValue& value) {
  const std::string* text = as_str(value);
  return text != nullptr && is_alignment(*text);
}

}  // namespace

bool is_name_token(std::string_view text) {
  if (text.empty() || text.size() > 128) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool is_long_text(std::string_view text) {
  // Every character takes at least one byte, so short texts need no counting.
  if (text.size() <= kLongTextChars) return true;
  return unicode::scalar_count(text) <= kLongTextChars;
}

bool finite_within(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

bool is_alignment(std::string_view text) {
  return text == "left" || text == "center" || text == "right" || text == "justify";
}

bool block_attr_allowed(std::string_view key, const AttrValue& value) {
  if (key == "align") return alignment(value);
  if (key == "page_break_before" || key == "flip_h" || key == "flip_v") return is_bool(value);
  if (key == "indent" || key == "line_spacing") return float_within(value, 0, 10'000);
  if (key == "first_line_indent") return float_within(value, -10'000, 10'000);
  if (key == "tab_stops" || key == "style") {
    const std::string* text = as_str(value);
    return text != nullptr && text->size() <= 4096;
  }
  if (key == "width" || key == "height") return int_within(value, 1, 100'000);
  return false;
}

bool style_property_allowed(std::string_view key, const AttrValue& value) {
  if (key == "name") {
    const std::string* text = as_str(value);
    return text != nullptr && (text->size() <= 256 || unicode::scalar_count(*text) <= 256);
  }
  if (key == "font") {
    const std::string* text = as_str(value);
    return text != nullptr && (*text == "sans" || *text == "serif" || *text == "mono");
  }
  if (key == "size") return float_within(value, 6, 200);
  if (key == "bold" || key == "italic") return is_bool(value);
  if (key == "color") {
    const std::string* text = as_str(value);
    return text != nullptr && text->size() == 7 && text->front() == '#';
  }
  if (key == "align") return alignment(value);
  if (key == "space_before" || key == "space_after" || key == "indent") {
    return float_within(value, 0, 10'000);
  }
  return false;
}

}  // namespace quen::wp::detail
