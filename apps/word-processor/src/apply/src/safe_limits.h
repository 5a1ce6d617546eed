#pragma once

#include <cstdint>
#include <string_view>

#include "quen/wp/values.h"

// The fixed limits a record must respect before anything is written.
namespace quen::wp::detail {

// The longest text a record may carry, in characters.
inline constexpr uint64_t kLongTextChars = 1'000'000;

// 1 to 128 bytes, all ASCII letters, digits, '-' or '_'.
bool is_name_token(std::string_view text);
// At most 1,000,000 characters.
bool is_long_text(std::string_view text);
// Whether `value` is a finite number in [low, high].
bool finite_within(double value, double low, double high);
// "left", "center", "right" or "justify".
bool is_alignment(std::string_view text);

// The block attributes a record may set, each with the kind and range of value it accepts.
bool block_attr_allowed(std::string_view key, const AttrValue& value);
// The named-style properties a record may set.
bool style_property_allowed(std::string_view key, const AttrValue& value);

}  // namespace quen::wp::detail
