#pragma once

#include <string>
#include <string_view>

#include "quen/base/error.h"
#include "quen/base/json.h"
#include "quen/photos/record_fields.h"

// JSON text of the library records (compact, member order as declared, null for none) and the
// readers that take it back.
namespace quen::photos {

template <fields::Record S>
Json to_json(const S& record) {
  return fields::write_value(record);
}

template <fields::Record S>
std::string to_json_text(const S& record) {
  return quen::to_json_text(fields::write_value(record));
}

template <fields::Record S>
Result<S> from_json(const Json& value) {
  return fields::read_record<S>(&value, "a record");
}

// Parses the text and reads one record; any failure is an error value, never an exception.
template <fields::Record S>
Result<S> read_json_text(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return from_json<S>(*parsed);
}

}  // namespace quen::photos
