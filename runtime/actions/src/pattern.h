#pragma once

#include <string_view>

#include "quen/base/error.h"

namespace quen::actions {

// Whether `text` contains a match of the JSON Schema `pattern` (an ECMAScript-style regular
// expression, unanchored). Patterns come from catalogues that peers publish, so they are
// translated to POSIX extended expressions and matched with the C library's engine, which does
// not backtrack; patterns that are too long, repeat too much or use features it lacks
// (lookaround, back-references) are refused with an error instead of being run.
Result<bool> pattern_matches(std::string_view pattern, std::string_view text);

}  // namespace quen::actions
