/*
 * Converts PhotosOperation values, and the TimelineAnchor they can carry, to and from JSON. Each
 * variant alternative is written either as its bare name or as a one-member object keyed by that
 * name. The field lists below give the JSON key for each member of a struct alternative.
 * write_alternative and read_alternative choose the name by variant index, so kAnchorNames and
 * kPhotosOperationNames must list names in the same order as the alternatives. Parsing runs from
 * text, to a tag looked up by name, to reading the body of the one matching alternative.
 */
#include <fmt/format.h>

#include "quen/actions/record_json.h"
#include "quen/photos/photos_operation.h"
#include "quen/photos/record_fields.h"

namespace quen::photos {

using PO = PhotosOperation;
// Each line maps every member of one alternative to its JSON key, in write order. The tests show
// alternatives without a line here, such as Copy, written as bare names.
QUEN_PHOTOS_FIELDS(TimelineAnchor::Month, f("month", v.month);)
QUEN_PHOTOS_FIELDS(TimelineAnchor::Day, f("day", v.day);)
QUEN_PHOTOS_FIELDS(PO::ViewTimeline, f("anchor", v.anchor);)
QUEN_PHOTOS_FIELDS(PO::ViewPlace, f("place_key", v.place_key);)
QUEN_PHOTOS_FIELDS(PO::ViewAlbum, f("album_id", v.album_id);)
QUEN_PHOTOS_FIELDS(PO::ViewFolder, f("folder", v.folder);)
QUEN_PHOTOS_FIELDS(PO::ViewPerson, f("person", v.person);)
QUEN_PHOTOS_FIELDS(PO::ViewTag, f("tag", v.tag);)
QUEN_PHOTOS_FIELDS(PO::ViewObject, f("object", v.object);)
QUEN_PHOTOS_FIELDS(PO::ViewPet, f("pet", v.pet);)
QUEN_PHOTOS_FIELDS(PO::Open, f("path", v.path);)
QUEN_PHOTOS_FIELDS(PO::ImportDirectory, f("path", v.path);
                   f("retain_exif_location", v.retain_exif_location);)
QUEN_PHOTOS_FIELDS(PO::ImportCameraMedia, f("media_id", v.media_id); f("name", v.name);)
QUEN_PHOTOS_FIELDS(PO::ReindexDirectory, f("path", v.path);
                   f("retain_exif_location", v.retain_exif_location);)
QUEN_PHOTOS_FIELDS(PO::ShareReference, f("resource_id", v.resource_id);)
QUEN_PHOTOS_FIELDS(PO::ExportEditedContent, f("resource_id", v.resource_id);
                   f("source_content", v.source_content); f("edits", v.edits);)
QUEN_PHOTOS_FIELDS(PO::Save, f("path", v.path);)
QUEN_PHOTOS_FIELDS(PO::AnalyzeText, f("resource_id", v.resource_id); f("language", v.language);)
QUEN_PHOTOS_FIELDS(PO::AnalyzeImage, f("resource_id", v.resource_id);)

namespace {

namespace record = actions::record;

// Indexed by TimelineAnchor's variant index, so the order must stay Month then Day.
constexpr std::string_view kAnchorNames[] = {"Month", "Day"};

template <typename Variant, typename Out, std::size_t... I>
Status read_alternative(const record::Tag& tag, std::string_view enum_name,
                        std::span<const std::string_view> names, Out& out,
                        std::index_sequence<I...>) {
  Status status = fail("unknown variant");
  (
      [&] {
        if (tag.index != I) return;
        using S = std::variant_alternative_t<I, Variant>;
        // Names the expected shape in error messages, for example "struct variant
        // PhotosOperation::ViewPlace".
        const std::string expecting = fmt::format(
            "{} variant {}::{}", fields::Record<S> ? "struct" : "unit", enum_name, names[I]);
        if constexpr (fields::Record<S>) {
          auto read = fields::read_record<S>(tag.body, expecting);
          if (!read) {
            status = std::unexpected(std::move(read.error()));
          } else {
            out.value = std::move(*read);
            status = {};
          }
        } else {
          // A unit alternative takes no body. The tests accept {"Copy":null} but refuse
          // {"Copy":{"x":1}}.
          status = record::expect_unit(tag, expecting);
          if (status) out.value = S{};
        }
      }(),
      ...);
  return status;
}

template <typename Variant>
Json write_alternative(const Variant& value, std::span<const std::string_view> names) {
  return std::visit(
      [&](const auto& v) -> Json {
        using S = std::decay_t<decltype(v)>;
        if constexpr (fields::Record<S>) {
          // A struct alternative becomes a one-member object, such as
          // {"ViewAlbum":{"album_id":...}}.
          return record::variant(names[value.index()], fields::write_value(v));
        } else {
          return Json(names[value.index()]);
        }
      },
      value);
}

}  // namespace

std::string_view PhotosOperation::name() const { return kPhotosOperationNames[value.index()]; }

Json write_value(const TimelineAnchor& anchor) {
  return write_alternative(anchor.value, kAnchorNames);
}

Status read_into(const Json& value, TimelineAnchor& out) {
  auto tag = record::read_tag(value, "TimelineAnchor", kAnchorNames);
  if (!tag) return std::unexpected(std::move(tag.error()));
  // The sequence length 2 must equal the number of anchor alternatives, or an anchor beyond it can
  // never be read.
  return read_alternative<decltype(out.value)>(*tag, "TimelineAnchor", kAnchorNames, out,
                                               std::make_index_sequence<2>());
}

Json to_json(const PhotosOperation& operation) {
  return write_alternative(operation.value, kPhotosOperationNames);
}

std::string write_json(const PhotosOperation& operation) {
  return quen::to_json_text(to_json(operation));
}

Result<PhotosOperation> parse_operation(std::string_view text) {
  auto parsed = record::parse(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto tag = record::read_tag(*parsed, "PhotosOperation", kPhotosOperationNames);
  if (!tag) return std::unexpected(std::move(tag.error()));
  PhotosOperation out;
  // out starts default-constructed and is replaced only when the tagged alternative reads
  // successfully. A failed read returns its error instead of out.
  if (auto read = read_alternative<PhotosOperation::Variant>(
          *tag, "PhotosOperation", kPhotosOperationNames, out,
          std::make_index_sequence<std::variant_size_v<PhotosOperation::Variant>>());
      !read) {
    return std::unexpected(std::move(read.error()));
  }
  return out;
}

}  // namespace quen::photos
