#include "quen/actions/record_json.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "quen/base/quoted.h"

namespace quen::actions::record {
namespace {

// Deeper nesting than any record has is refused before it can cost anything.
constexpr size_t kMaxDepth = 256;

// Builds the value tree from parser events, appending object members without merging a
// repeated name into the first (the object's storage is an ordered vector of members).
class DuplicateKeepingBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  Json root;
  std::string error;

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return put(Json(value)); }
  bool string(string_t& value) { return put(Json(std::move(value))); }
  bool binary(binary_t&) {
    error = "binary values are not JSON";
    return false;
  }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(string_t& name) {
    auto& members =
        static_cast<Json::object_t::Container&>(stack_.back()->get_ref<Json::object_t&>());
    members.emplace_back(std::move(name), Json());
    slot_ = &members.back().second;
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error = e.what();
    return false;
  }

 private:
  Json* place(Json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.get_ref<Json::array_t&>().push_back(std::move(value));
      return &parent.get_ref<Json::array_t&>().back();
    }
    *slot_ = std::move(value);
    return slot_;
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    if (stack_.size() >= kMaxDepth) {
      error = "the JSON nests too deeply";
      return false;
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }

  std::vector<Json*> stack_;
  Json* slot_ = nullptr;
};

std::string number_text(const Json& value) { return value.dump(); }

std::string expected_names(std::span<const std::string_view> names) {
  if (names.empty()) return "there are no variants";
  if (names.size() == 1) return fmt::format("expected `{}`", names[0]);
  if (names.size() == 2) return fmt::format("expected `{}` or `{}`", names[0], names[1]);
  std::string text = "expected one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += fmt::format("`{}`", names[i]);
  }
  return text;
}

}  // namespace

Result<Json> parse(std::string_view text) {
  DuplicateKeepingBuilder builder;
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const Json::exception& e) {
    return fail("malformed JSON: {}", e.what());
  }
  if (!ok) return fail("malformed JSON: {}", builder.error);
  return std::move(builder.root);
}

std::string describe_found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", number_text(value));
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", number_text(value));
    case Json::value_t::string:
      return "string " + quoted_text(value.get<std::string>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "a value of another kind";
  }
}

Error invalid_type(const Json& found, std::string_view expected) {
  return Error::format("invalid type: {}, expected {}", describe_found(found), expected);
}

Result<Tag> read_tag(const Json& value, std::string_view enum_name,
                     std::span<const std::string_view> names) {
  auto lookup = [&](std::string_view name, const Json* body) -> Result<Tag> {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return Tag{i, body};
    }
    return fail("unknown variant `{}`, {}", name, expected_names(names));
  };
  if (value.is_string()) return lookup(value.get_ref<const std::string&>(), nullptr);
  if (value.is_object()) {
    const auto& members = value.get_ref<const Json::object_t&>();
    if (members.size() != 1) {
      return fail("invalid type: map with {} members, expected enum {}", members.size(), enum_name);
    }
    return lookup(members.front().first, &members.front().second);
  }
  return std::unexpected(invalid_type(value, fmt::format("enum {}", enum_name)));
}

Status expect_unit(const Tag& tag, std::string_view expecting) {
  if (tag.body == nullptr || tag.body->is_null()) return {};
  return std::unexpected(invalid_type(*tag.body, expecting));
}

Result<Fields> Fields::open(const Json* body, std::string expecting,
                            std::span<const std::string_view> names) {
  Fields fields;
  fields.expecting_ = std::move(expecting);
  fields.names_.assign(names.begin(), names.end());
  fields.values_.assign(names.size(), nullptr);
  if (body == nullptr) {
    return fail("invalid type: unit variant, expected {}", fields.expecting_);
  }
  if (body->is_object()) {
    for (const auto& [name, value] : body->get_ref<const Json::object_t&>()) {
      for (size_t i = 0; i < fields.names_.size(); ++i) {
        if (fields.names_[i] != name) continue;
        if (fields.values_[i] != nullptr) return fail("duplicate field `{}`", name);
        fields.values_[i] = &value;
      }
    }
    return fields;
  }
  if (body->is_array()) {
    fields.array_form_ = true;
    fields.given_ = body->size();
    if (fields.given_ > fields.names_.size()) {
      return std::unexpected(fields.short_array());
    }
    for (size_t i = 0; i < fields.given_; ++i) fields.values_[i] = &(*body)[i];
    return fields;
  }
  return std::unexpected(invalid_type(*body, fields.expecting_));
}

Error Fields::short_array() const {
  size_t count = names_.size();
  return Error::format("invalid length {}, expected {} with {} element{}", given_, expecting_,
                       count, count == 1 ? "" : "s");
}

Result<const Json*> Fields::required(size_t index) const {
  if (values_[index] != nullptr) return values_[index];
  if (array_form_) return std::unexpected(short_array());
  return fail("missing field `{}`", names_[index]);
}

Result<const Json*> Fields::optional(size_t index) const {
  if (values_[index] != nullptr) return values_[index]->is_null() ? nullptr : values_[index];
  if (array_form_) return std::unexpected(short_array());
  return nullptr;
}

const Json* Fields::defaulted(size_t index) const { return values_[index]; }

Result<std::string> read_string(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

// Values built in code may hold a non-negative number as a signed integer; parsed ones hold it
// unsigned. Both are the same JSON number.
std::optional<uint64_t> non_negative(const Json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) {
    return static_cast<uint64_t>(value.get<int64_t>());
  }
  return std::nullopt;
}

Result<uint64_t> read_u64(const Json& value) {
  if (auto number = non_negative(value)) return *number;
  if (value.is_number_integer()) {
    return fail("invalid value: integer `{}`, expected u64", number_text(value));
  }
  return std::unexpected(invalid_type(value, "u64"));
}

Result<int64_t> read_i64(const Json& value) {
  if (value.is_number_unsigned()) {
    uint64_t number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return fail("invalid value: integer `{}`, expected i64", number);
    }
    return static_cast<int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::unexpected(invalid_type(value, "i64"));
}

Result<double> read_f64(const Json& value) {
  if (value.is_number()) return value.get<double>();
  return std::unexpected(invalid_type(value, "f64"));
}

Result<bool> read_bool(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  return std::unexpected(invalid_type(value, "a boolean"));
}

Result<uint8_t> read_u8(const Json& value) {
  if (auto number = non_negative(value); number && *number <= 255) {
    return static_cast<uint8_t>(*number);
  }
  if (value.is_number_integer()) {
    return fail("invalid value: integer `{}`, expected u8", number_text(value));
  }
  return std::unexpected(invalid_type(value, "u8"));
}

Result<std::vector<std::string>> read_strings(const Json& value) {
  return read_list<std::string>(value, read_string);
}

Json variant(std::string_view name, Json fields) {
  Json out = Json::object();
  out[std::string(name)] = std::move(fields);
  return out;
}

Json f64(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace quen::actions::record
