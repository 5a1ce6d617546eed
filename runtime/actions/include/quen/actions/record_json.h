#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quen/base/error.h"
#include "quen/base/json.h"

// The JSON form every application's action records share. A variant with fields is an object
// with one member named after the variant holding the fields; a variant without fields is the
// string of its name; fields are written in declaration order, absent optionals as null.
// Readers take members in any order, ignore unknown ones, also take an array of the field
// values in declaration order, and fail with "missing field `{}`", "duplicate field `{}`" or
// "invalid length {}, expected {}".
namespace quen::actions::record {

// Parses JSON text, keeping an object member that is given twice so that readers can refuse
// it by name (a plain parse keeps only one of them).
Result<Json> parse(std::string_view text);

// "null", "boolean `true`", "integer `-3`", "floating point `1.5`", "string \"x\"",
// "sequence", "map": how a reader names what it found.
std::string describe_found(const Json& value);
// "invalid type: {found}, expected {expected}"
Error invalid_type(const Json& found, std::string_view expected);

// A variant tag: the variant's index in the enumeration's table and its body (null when the
// variant was given as a bare string).
struct Tag {
  size_t index;
  const Json* body;
};

// Reads the tag of an externally tagged enumeration. An unknown name fails with
// "unknown variant `{}`, expected one of `A`, `B`, ..." listing `names` in order ("expected `A`"
// for one name, "expected `A` or `B`" for two).
Result<Tag> read_tag(const Json& value, std::string_view enum_name,
                     std::span<const std::string_view> names);
// A variant without fields: the bare string, or an object member whose value is null.
Status expect_unit(const Tag& tag, std::string_view expecting);

// The fields of one struct or struct variant, given as an object or as an array.
class Fields {
 public:
  // `expecting` names the shape for messages: "struct Span",
  // "struct variant WordProcessorAction::SpliceText".
  static Result<Fields> open(const Json* body, std::string expecting,
                             std::span<const std::string_view> names);
  static Result<Fields> open(const Json* body, std::string expecting,
                             std::initializer_list<std::string_view> names) {
    return open(body, std::move(expecting),
                std::span<const std::string_view>(names.begin(), names.size()));
  }

  // The value of field `index`: a missing required field fails ("missing field `{}`" in the
  // object form, "invalid length {given}, expected {expecting} with {n} elements" in the array
  // form).
  Result<const Json*> required(size_t index) const;
  // Null or absent gives nullptr. In the array form an absent optional is still a short array.
  Result<const Json*> optional(size_t index) const;
  // An absent field (either form) gives nullptr so the caller takes the default.
  const Json* defaulted(size_t index) const;

 private:
  Fields() = default;
  Error short_array() const;

  std::string expecting_;
  std::vector<std::string_view> names_;
  std::vector<const Json*> values_;  // one per field, null when absent
  bool array_form_ = false;
  size_t given_ = 0;
};

// Typed reads with the reader's messages.
Result<std::string> read_string(const Json& value);
Result<uint64_t> read_u64(const Json& value);
Result<int64_t> read_i64(const Json& value);
Result<double> read_f64(const Json& value);
Result<bool> read_bool(const Json& value);
Result<uint8_t> read_u8(const Json& value);
Result<std::vector<std::string>> read_strings(const Json& value);

template <typename T, typename ReadItem>
Result<std::vector<T>> read_list(const Json& value, ReadItem read_item) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<T> items;
  items.reserve(value.size());
  for (const Json& item : value) {
    auto read = read_item(item);
    if (!read) return std::unexpected(std::move(read.error()));
    items.push_back(std::move(*read));
  }
  return items;
}

template <typename T, typename Read>
Result<std::optional<T>> read_optional(const Json* value, Read read) {
  if (value == nullptr || value->is_null()) return std::optional<T>();
  auto read_value = read(*value);
  if (!read_value) return std::unexpected(std::move(read_value.error()));
  return std::optional<T>(std::move(*read_value));
}

// Writers.
Json variant(std::string_view name, Json fields);  // {"name": fields}
Json f64(double value);                            // null when not finite
template <typename T>
Json optional(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace quen::actions::record
