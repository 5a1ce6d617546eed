/*
 * Converts PhotosAction and the three change types to and from Json. Writing visits the active
 * alternative and places the output of its field table under the alternative's name. Reading asks
 * record::read_tag for a tag whose index is a position in the name table. read_variant then
 * unfolds over every variant index and reads only the struct that matches. The change types are
 * written as bare names for Keep and Clear and as {"Name": data} otherwise, and are read back by
 * position in the local name arrays.
 */
#include <fmt/format.h>

#include "action_fields.h"
#include "quen/actions/record_json.h"

namespace quen::photos {
namespace {

namespace record = actions::record;

// These are the change alternatives' names in variant order. read_tag reports a position in these
// arrays, and the read_into functions below turn positions 0 and 1 into Keep and Clear and later
// positions into the alternatives that carry data.
constexpr std::string_view kFieldChangeNames[] = {"Keep", "Clear", "Set"};
constexpr std::string_view kLabelChangeNames[] = {"Keep", "Clear", "Set", "Add", "Remove"};
constexpr std::string_view kLocationChangeNames[] = {"Keep", "Clear", "Set"};

// A null tag.body means the name came with no data, as in a bare "Set". That case is refused
// rather than read as an empty value.
template <typename T>
Status read_data(const record::Tag& tag, T& out) {
  if (tag.body == nullptr) return fail("invalid type: unit variant, expected newtype variant");
  return fields::read_into(*tag.body, out);
}

template <typename Variant, std::size_t... I>
Result<PhotosAction> read_variant(const record::Tag& tag, std::index_sequence<I...>) {
  std::optional<Result<PhotosAction>> out;
  (
      [&] {
        if (tag.index != I) return;
        using S = std::variant_alternative_t<I, Variant>;
        // The context string names the struct, for example "struct variant
        // PhotosAction::SetFavorite", so that it appears in the reader's error text.
        auto read = fields::read_record<S>(
            tag.body, fmt::format("struct variant PhotosAction::{}", kPhotosActionNames[I]));
        if (!read) {
          out = std::unexpected(std::move(read.error()));
        } else {
          out = PhotosAction(std::move(*read));
        }
      }(),
      ...);
  // Reached only when tag.index matched none of the 21 indices.
  if (!out) return fail("unknown variant");
  return std::move(*out);
}

}  // namespace

// Indexing by value.index() relies on kPhotosActionNames listing the names in variant order.
std::string_view PhotosAction::name() const { return kPhotosActionNames[value.index()]; }

// Visits the active alternative and places its fields, written through its table in
// action_fields.h, under its name. For example, SetFavorite{id, true} becomes {"SetFavorite":
// {photo_id, favorite}}.
Json to_json(const PhotosAction& action) {
  return std::visit(
      [&](const auto& variant) {
        return record::variant(action.name(), fields::write_value(variant));
      },
      action.value);
}

std::string write_json(const PhotosAction& action) { return quen::to_json_text(to_json(action)); }

// A tag error, such as an unknown name, returns before any struct is read.
Result<PhotosAction> read_action(const Json& value) {
  auto tag = record::read_tag(value, "PhotosAction", kPhotosActionNames);
  if (!tag) return std::unexpected(std::move(tag.error()));
  return read_variant<PhotosAction::Variant>(
      *tag, std::make_index_sequence<std::variant_size_v<PhotosAction::Variant>>());
}

// Text that is not JSON fails here; any other text goes on to read_action.
Result<PhotosAction> parse_action(std::string_view text) {
  auto parsed = record::parse(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return read_action(*parsed);
}

// Each alternative returns from its own if constexpr branch. Keep and Clear become plain strings,
// and Set{"Trip 3"} becomes {"Set": "Trip 3"}.
Json write_value(const FieldChange& change) {
  return std::visit(
      [](const auto& v) -> Json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, FieldChange::Keep>) return "Keep";
        if constexpr (std::is_same_v<V, FieldChange::Clear>) return "Clear";
        if constexpr (std::is_same_v<V, FieldChange::Set>) return record::variant("Set", v.value);
      },
      change.value);
}

// Set, Add and Remove each write their label list through fields::write_value, under their own
// name.
Json write_value(const LabelChange& change) {
  return std::visit(
      [](const auto& v) -> Json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, LabelChange::Keep>) return "Keep";
        if constexpr (std::is_same_v<V, LabelChange::Clear>) return "Clear";
        if constexpr (std::is_same_v<V, LabelChange::Set>) {
          return record::variant("Set", fields::write_value(v.labels));
        }
        if constexpr (std::is_same_v<V, LabelChange::Add>) {
          return record::variant("Add", fields::write_value(v.labels));
        }
        if constexpr (std::is_same_v<V, LabelChange::Remove>) {
          return record::variant("Remove", fields::write_value(v.labels));
        }
      },
      change.value);
}

Json write_value(const LocationChange& change) {
  return std::visit(
      [](const auto& v) -> Json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, LocationChange::Keep>) return "Keep";
        if constexpr (std::is_same_v<V, LocationChange::Clear>) return "Clear";
        if constexpr (std::is_same_v<V, LocationChange::Set>) {
          return record::variant("Set", fields::write_value(v.location));
        }
      },
      change.value);
}

// For Keep and Clear, out is assigned before expect_unit checks that no data came with the name.
// For Set, out changes only after the payload has been read.
Status read_into(const Json& value, FieldChange& out) {
  auto tag = record::read_tag(value, "FieldChange", kFieldChangeNames);
  if (!tag) return std::unexpected(std::move(tag.error()));
  switch (tag->index) {
    case 0:
      out.value = FieldChange::Keep{};
      return record::expect_unit(*tag, "unit variant FieldChange::Keep");
    case 1:
      out.value = FieldChange::Clear{};
      return record::expect_unit(*tag, "unit variant FieldChange::Clear");
    default: {
      FieldChange::Set set;
      if (auto read = read_data(*tag, set.value); !read) return read;
      out.value = std::move(set);
      return {};
    }
  }
}

Status read_into(const Json& value, LabelChange& out) {
  auto tag = record::read_tag(value, "LabelChange", kLabelChangeNames);
  if (!tag) return std::unexpected(std::move(tag.error()));
  // Declared before the switch because Set, Add and Remove share the single read below.
  std::vector<std::string> labels;
  switch (tag->index) {
    case 0:
      out.value = LabelChange::Keep{};
      return record::expect_unit(*tag, "unit variant LabelChange::Keep");
    case 1:
      out.value = LabelChange::Clear{};
      return record::expect_unit(*tag, "unit variant LabelChange::Clear");
    default:
      break;
  }
  // One read serves positions 2 to 4, and the index then picks the wrapper. For example, {"Add":
  // ["summer"]} becomes LabelChange::Add with one label.
  if (auto read = read_data(*tag, labels); !read) return read;
  if (tag->index == 2) out.value = LabelChange::Set{std::move(labels)};
  if (tag->index == 3) out.value = LabelChange::Add{std::move(labels)};
  if (tag->index == 4) out.value = LabelChange::Remove{std::move(labels)};
  return {};
}

// Follows the same shape as the FieldChange reader, except that the Set payload is read as a
// PhotoLocation.
Status read_into(const Json& value, LocationChange& out) {
  auto tag = record::read_tag(value, "LocationChange", kLocationChangeNames);
  if (!tag) return std::unexpected(std::move(tag.error()));
  switch (tag->index) {
    case 0:
      out.value = LocationChange::Keep{};
      return record::expect_unit(*tag, "unit variant LocationChange::Keep");
    case 1:
      out.value = LocationChange::Clear{};
      return record::expect_unit(*tag, "unit variant LocationChange::Clear");
    default: {
      LocationChange::Set set;
      if (auto read = read_data(*tag, set.location); !read) return read;
      out.value = std::move(set);
      return {};
    }
  }
}

}  // namespace quen::photos
