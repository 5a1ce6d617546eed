#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quen/base/error.h"

namespace quen {

// Objects keep the order their members were written in: JSON we produce is read by people and
// by peers that compare it byte for byte.
using Json = nlohmann::ordered_json;

// Parses JSON text; the error names the position and the problem.
Result<Json> parse_json(std::string_view text);

// Parses JSON text and refuses objects that repeat a member name (the parser would silently keep
// the last one). The error names the duplicated member.
Result<Json> parse_json_strict(std::string_view text);

// Compact serialisation with non-ASCII kept as UTF-8.
std::string to_json_text(const Json& value);

// Small typed accessors that never throw.
std::optional<std::string> json_string(const Json& object, std::string_view key);
std::optional<uint64_t> json_u64(const Json& object, std::string_view key);
std::optional<bool> json_bool(const Json& object, std::string_view key);

}  // namespace quen
