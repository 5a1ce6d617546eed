#include <array>
#include <span>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "fields.h"
#include "overloaded.h"
#include "quen/actions/record_json.h"
#include "quen/wp/action_json.h"

namespace quen::wp {
namespace {

namespace record = actions::record;

constexpr std::string_view kRegionNames[] = {"Body", "Header", "Footer"};
constexpr std::string_view kMarkValueNames[] = {"Bool", "Int", "Str"};
constexpr std::string_view kAttrValueNames[] = {"Bool", "Int", "Float", "Str"};

template <typename T>
Status assign(Result<T> read, T& out) {
  if (!read) return std::unexpected(std::move(read.error()));
  out = std::move(*read);
  return {};
}

Status read_into(const Json& v, std::string& out) { return assign(record::read_string(v), out); }
Status read_into(const Json& v, uint64_t& out) { return assign(record::read_u64(v), out); }
Status read_into(const Json& v, int64_t& out) { return assign(record::read_i64(v), out); }
Status read_into(const Json& v, uint8_t& out) { return assign(record::read_u8(v), out); }
Status read_into(const Json& v, double& out) { return assign(record::read_f64(v), out); }
Status read_into(const Json& v, bool& out) { return assign(record::read_bool(v), out); }
Status read_into(const Json& v, Region& out) { return assign(read_region(v), out); }
Status read_into(const Json& v, MarkValue& out) { return assign(read_mark_value(v), out); }
Status read_into(const Json& v, AttrValue& out) { return assign(read_attr_value(v), out); }
Status read_into(const Json& v, TableEdit& out) { return assign(read_table_edit(v), out); }
Status read_into(const Json& v, Span& out) { return assign(read_span(v), out); }
Status read_into(const Json& v, MarkSpan& out) { return assign(read_mark_span(v), out); }
Status read_into(const Json& v, ClipBlock& out) { return assign(read_clip_block(v), out); }
Status read_into(const Json& v, TocTarget& out) { return assign(read_toc_target(v), out); }

template <typename T>
Status read_into(const Json& v, std::vector<T>& out) {
  if (!v.is_array()) return std::unexpected(record::invalid_type(v, "a sequence"));
  out.clear();
  out.reserve(v.size());
  for (const Json& item : v) {
    T element{};
    if (auto status = read_into(item, element); !status) return status;
    out.push_back(std::move(element));
  }
  return {};
}

// Reads the fields of a struct (or struct variant) body, in declaration order.
template <typename S>
Result<S> read_struct(const Json* body, std::string expecting) {
  static const std::vector<std::string_view> names = fields::names<S>();
  auto opened = record::Fields::open(body, std::move(expecting), names);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const record::Fields& fields = *opened;
  S out{};
  Status status;
  size_t index = 0;
  fields::visit(out, [&](std::string_view, auto& member, bool has_default) {
    size_t i = index++;
    if (!status) return;
    using M = std::remove_cvref_t<decltype(member)>;
    if constexpr (IsOptional<M>::value) {
      auto value = fields.optional(i);
      if (!value) {
        status = std::unexpected(std::move(value.error()));
      } else if (*value != nullptr) {
        status = read_into(**value, member.emplace());
      }
    } else {
      if (has_default) {
        if (const Json* value = fields.defaulted(i)) status = read_into(*value, member);
        return;
      }
      auto value = fields.required(i);
      if (!value) {
        status = std::unexpected(std::move(value.error()));
      } else {
        status = read_into(**value, member);
      }
    }
  });
  if (!status) return std::unexpected(std::move(status.error()));
  return out;
}

template <typename S>
constexpr bool kUnitRecord = false;
template <>
constexpr bool kUnitRecord<TableEdit::Delete> = true;
#define QUEN_WP_UNIT(Name) \
  template <>              \
  constexpr bool kUnitRecord<WordProcessorOperation::Name> = true;
QUEN_WP_UNIT(Find)
QUEN_WP_UNIT(ZoomIn)
QUEN_WP_UNIT(ZoomOut)
QUEN_WP_UNIT(ZoomReset)
QUEN_WP_UNIT(ToggleSpellcheck)
QUEN_WP_UNIT(ToggleMarkup)
QUEN_WP_UNIT(ToggleStyles)
QUEN_WP_UNIT(ToggleRuler)
QUEN_WP_UNIT(ToggleOutline)
QUEN_WP_UNIT(ToggleHistory)
#undef QUEN_WP_UNIT

// Reads an externally tagged enumeration whose alternatives are records.
template <typename Variant, size_t... I>
Result<Variant> read_tagged(const Json& value, std::string_view enum_name,
                            std::span<const std::string_view> names, std::index_sequence<I...>) {
  auto tag = record::read_tag(value, enum_name, names);
  if (!tag) return std::unexpected(std::move(tag.error()));
  using Reader = Result<Variant> (*)(const record::Tag&, std::string_view, std::string_view);
  static constexpr Reader readers[] = {[](const record::Tag& t, std::string_view enum_text,
                                          std::string_view name) -> Result<Variant> {
    using S = std::variant_alternative_t<I, Variant>;
    if constexpr (kUnitRecord<S>) {
      auto unit = record::expect_unit(t, fmt::format("unit variant {}::{}", enum_text, name));
      if (!unit) return std::unexpected(std::move(unit.error()));
      return Variant(std::in_place_index<I>);
    } else {
      auto body = read_struct<S>(t.body, fmt::format("struct variant {}::{}", enum_text, name));
      if (!body) return std::unexpected(std::move(body.error()));
      return Variant(std::in_place_index<I>, std::move(*body));
    }
  }...};
  return readers[tag->index](*tag, enum_name, names[tag->index]);
}

template <typename Variant>
Result<Variant> read_enum(const Json& value, std::string_view enum_name,
                          std::span<const std::string_view> names) {
  return read_tagged<Variant>(value, enum_name, names,
                              std::make_index_sequence<std::variant_size_v<Variant>>());
}

// A variant that wraps one value: {"Name": value}.
Result<record::Tag> read_newtype_tag(const Json& value, std::string_view enum_name,
                                     std::span<const std::string_view> names) {
  auto tag = record::read_tag(value, enum_name, names);
  if (!tag) return tag;
  if (tag->body == nullptr) {
    return fail("invalid type: unit variant, expected newtype variant {}::{}", enum_name,
                names[tag->index]);
  }
  return tag;
}

}  // namespace

Result<Region> read_region(const Json& value) {
  auto tag = record::read_tag(value, "Region", kRegionNames);
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto unit =
      record::expect_unit(*tag, fmt::format("unit variant Region::{}", kRegionNames[tag->index]));
  if (!unit) return std::unexpected(std::move(unit.error()));
  return static_cast<Region>(tag->index);
}

Result<MarkValue> read_mark_value(const Json& value) {
  auto tag = read_newtype_tag(value, "MarkValue", kMarkValueNames);
  if (!tag) return std::unexpected(std::move(tag.error()));
  const Json& body = *tag->body;
  switch (tag->index) {
    case 0: {
      auto v = record::read_bool(body);
      if (!v) return std::unexpected(std::move(v.error()));
      return MarkValue::Bool(*v);
    }
    case 1: {
      auto v = record::read_i64(body);
      if (!v) return std::unexpected(std::move(v.error()));
      return MarkValue::Int(*v);
    }
    default: {
      auto v = record::read_string(body);
      if (!v) return std::unexpected(std::move(v.error()));
      return MarkValue::Str(std::move(*v));
    }
  }
}

Result<AttrValue> read_attr_value(const Json& value) {
  auto tag = read_newtype_tag(value, "AttrValue", kAttrValueNames);
  if (!tag) return std::unexpected(std::move(tag.error()));
  const Json& body = *tag->body;
  switch (tag->index) {
    case 0: {
      auto v = record::read_bool(body);
      if (!v) return std::unexpected(std::move(v.error()));
      return AttrValue::Bool(*v);
    }
    case 1: {
      auto v = record::read_i64(body);
      if (!v) return std::unexpected(std::move(v.error()));
      return AttrValue::Int(*v);
    }
    case 2: {
      auto v = record::read_f64(body);
      if (!v) return std::unexpected(std::move(v.error()));
      return AttrValue::Float(*v);
    }
    default: {
      auto v = record::read_string(body);
      if (!v) return std::unexpected(std::move(v.error()));
      return AttrValue::Str(std::move(*v));
    }
  }
}

Result<Span> read_span(const Json& value) { return read_struct<Span>(&value, "struct Span"); }
Result<MarkSpan> read_mark_span(const Json& value) {
  return read_struct<MarkSpan>(&value, "struct MarkSpan");
}
Result<ClipBlock> read_clip_block(const Json& value) {
  return read_struct<ClipBlock>(&value, "struct ClipBlock");
}
Result<TocTarget> read_toc_target(const Json& value) {
  return read_struct<TocTarget>(&value, "struct TocTarget");
}

Result<TableEdit> read_table_edit(const Json& value) {
  auto read = read_enum<TableEdit::Variant>(value, "TableEdit", fields::kTableEditNames);
  if (!read) return std::unexpected(std::move(read.error()));
  return TableEdit(std::move(*read));
}

Result<WordProcessorAction> read_action(const Json& value) {
  auto read = read_enum<WordProcessorAction::Variant>(value, "WordProcessorAction",
                                                      kWordProcessorActionNames);
  if (!read) return std::unexpected(std::move(read.error()));
  return WordProcessorAction(std::move(*read));
}

Result<WordProcessorOperation> read_operation(const Json& value) {
  auto read = read_enum<WordProcessorOperation::Variant>(value, "WordProcessorOperation",
                                                         kWordProcessorOperationNames);
  if (!read) return std::unexpected(std::move(read.error()));
  return WordProcessorOperation(std::move(*read));
}

Result<WordProcessorAction> parse_action(std::string_view text) {
  auto json = record::parse(text);
  if (!json) return std::unexpected(std::move(json.error()));
  return read_action(*json);
}

Result<WordProcessorOperation> parse_operation(std::string_view text) {
  auto json = record::parse(text);
  if (!json) return std::unexpected(std::move(json.error()));
  return read_operation(*json);
}

}  // namespace quen::wp
