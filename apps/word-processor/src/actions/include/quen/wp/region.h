#pragma once

#include <cstdint>
#include <string_view>

namespace quen::wp {

// The text flow a block lives in.
enum class Region : uint8_t { Body, Header, Footer };

// "Body", "Header", "Footer".
std::string_view region_name(Region region);

}  // namespace quen::wp
