#pragma once

#include <string>
#include <string_view>

namespace quen::wp {

// A label taken from document text: white-space runs become single spaces, the ends are
// trimmed, an empty result gives `fallback`, and more than 48 characters keep the first 45
// followed by "…".
std::string short_label(std::string_view text, std::string_view fallback);

}  // namespace quen::wp
