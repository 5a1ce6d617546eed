#pragma once

#include <string>
#include <string_view>

namespace quen {

// The quoted, escaped rendering used in diagnostics: the text in double quotes with backslash,
// double quote, tab, carriage return, line feed and NUL escaped, and other control characters
// written as \u{hex}. `quoted_text("a \"b\"")` is "\"a \\\"b\\\"\"".
std::string quoted_text(std::string_view text);

}  // namespace quen
