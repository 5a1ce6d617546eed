#pragma once

#include <string_view>

namespace quen::wp {

// Whether a link target (already trimmed by the caller) may be stored: a document-local
// "#bookmark" of 1 to 128 ASCII letters, digits, '-' or '_', an https URL with a host and no
// user information, or a mailto URL whose path has text on both sides of its first '@'. At
// most 2,048 characters, no surrounding white space. URLs are parsed with libcurl's URL API.
bool hyperlink_target_allowed(std::string_view target);

}  // namespace quen::wp
