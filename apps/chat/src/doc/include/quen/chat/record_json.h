#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "quen/actions/record_json.h"
#include "quen/base/error.h"
#include "quen/base/json.h"

// The JSON form shared by the chat records and the chat actions. Each record has one table of
// fields (a `visit(record, f)` overload calling f(name, member, has_default) in declaration
// order) that the writer and the reader both walk, so the two never disagree on names or order.
namespace quen::chat {

// One table of fields: f(name, member, has_default) per field, for the record and its const form.
#define QUEN_CHAT_FIELDS(Type, ...)                   \
  template <typename S, typename F>                   \
  requires std::same_as<std::remove_const_t<S>, Type> \
  void visit(S& v, F&& f) { __VA_ARGS__ }

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Values without their own record.
Status read_value(const Json& v, std::string& out);
Status read_value(const Json& v, uint64_t& out);
Status read_value(const Json& v, int64_t& out);
Status read_value(const Json& v, uint32_t& out);
Status read_value(const Json& v, bool& out);
inline Json json_value(const std::string& v) { return v; }
inline Json json_value(uint64_t v) { return v; }
inline Json json_value(int64_t v) { return v; }
inline Json json_value(uint32_t v) { return v; }
inline Json json_value(bool v) { return v; }

template <typename T>
Status read_value(const Json& v, std::vector<T>& out) {
  if (!v.is_array()) return std::unexpected(actions::record::invalid_type(v, "a sequence"));
  out.clear();
  out.reserve(v.size());
  for (const Json& item : v) {
    T element{};
    if (auto status = read_value(item, element); !status) return status;
    out.push_back(std::move(element));
  }
  return {};
}

template <typename T>
Json json_value(const std::vector<T>& values) {
  Json out = Json::array();
  for (const auto& value : values) out.push_back(json_value(value));
  return out;
}

template <typename T>
Json json_value(const std::optional<T>& value) {
  return value ? json_value(*value) : Json(nullptr);
}

// The fields of a record in declaration order, as an object.
template <typename S>
Json write_fields(const S& value) {
  Json out = Json::object();
  visit(value, [&](std::string_view name, const auto& member, bool) {
    out[std::string(name)] = json_value(member);
  });
  return out;
}

template <typename S>
std::vector<std::string_view> field_names() {
  std::vector<std::string_view> names;
  S probe{};
  visit(probe, [&](std::string_view name, auto&, bool) { names.push_back(name); });
  return names;
}

// Reads the fields of a struct or struct variant, given as an object or as an array; `expecting`
// names it for the reader's messages ("struct Mention", "struct variant ChatAction::MarkRead").
template <typename S>
Result<S> read_fields(const Json* body, std::string expecting) {
  static const std::vector<std::string_view> names = field_names<S>();
  auto opened = actions::record::Fields::open(body, std::move(expecting), names);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const actions::record::Fields& fields = *opened;
  S out{};
  Status status;
  size_t index = 0;
  visit(out, [&](std::string_view, auto& member, bool has_default) {
    const size_t i = index++;
    if (!status) return;
    using M = std::remove_cvref_t<decltype(member)>;
    if constexpr (IsOptional<M>::value) {
      auto found = fields.optional(i);
      if (!found) {
        status = std::unexpected(std::move(found.error()));
      } else if (*found != nullptr) {
        member = typename M::value_type{};
        status = read_value(**found, *member);
      }
    } else if (has_default) {
      if (const Json* found = fields.defaulted(i)) status = read_value(*found, member);
    } else {
      auto found = fields.required(i);
      if (!found) {
        status = std::unexpected(std::move(found.error()));
      } else {
        status = read_value(**found, member);
      }
    }
  });
  if (!status) return std::unexpected(std::move(status.error()));
  return out;
}

}  // namespace quen::chat
