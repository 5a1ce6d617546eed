#pragma once

#include <string>

#include "quen/base/json.h"

namespace quen::actions {

// How argument messages name what was given: "nothing", "true", "a number", "a text",
// "an array", "an object".
std::string given_as(const Json& value);

// JSON integers, and numbers with no fractional part (1.0 is an integer in JSON Schema).
bool is_integral(const Json& value);

}  // namespace quen::actions
