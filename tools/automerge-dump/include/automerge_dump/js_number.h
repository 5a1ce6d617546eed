// Doubles printed the way JavaScript's Number.prototype.toString prints them, so our output
// and the reference script's agree digit for digit.
#pragma once

#include <string>

namespace automerge_dump {

// Shortest round-trip digits; plain notation for decimal exponents in [-7, 21), otherwise
// "1.5e+25" style. Negative zero is "-0"; NaN and the infinities are "NaN", "Infinity",
// "-Infinity" (not JSON numbers: callers quote them).
std::string js_number(double value);

}  // namespace automerge_dump
