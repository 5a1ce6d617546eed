#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <variant>

#include "quen/qdoc/types.h"
#include "quen/wp/region.h"
#include "quen/wp/values.h"

// The records' value types and the document model's, which are kept apart so that records never
// depend on the model.
namespace quen::wp::detail {

inline qdoc::Region to_qdoc(Region region) {
  switch (region) {
    case Region::Header:
      return qdoc::Region::Header;
    case Region::Footer:
      return qdoc::Region::Footer;
    case Region::Body:
      break;
  }
  return qdoc::Region::Body;
}

inline qdoc::AttrValue to_qdoc(const AttrValue& value) {
  return std::visit([](const auto& v) { return qdoc::AttrValue(v); }, value.value);
}

inline qdoc::AttrValue to_qdoc(const MarkValue& value) {
  return std::visit([](const auto& v) { return qdoc::AttrValue(v); }, value.value);
}

// Offsets and lengths handed to splice calls never exceed the largest signed 64-bit value.
inline uint64_t clamp_offset(uint64_t value) {
  return std::min<uint64_t>(value, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
}

}  // namespace quen::wp::detail
