/*
 * Gives each record a `visit` template that hands a visitor every field's JSON name and member in
 * declaration order, and builds the JSON writer and reader on that one walk. Writing turns
 * strings, numbers, booleans, vectors, optionals and nested records into JSON, a record becoming
 * an object keyed by field name with an absent optional as null. Reading collects the names once
 * per record type with `names<S>()`, opens the body against them, then walks `visit` again with a
 * running index so field i of the table reads slot i of the opened body. Nested records and
 * vectors recurse through `read_into`, and the first failing field ends the read.
 */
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
#include "quen/photos/records.h"

// One table of fields per record, shared by the JSON writer and reader so that the two can never
// disagree on names or order. The visitor is called as f(name, member). The tables live in the
// records' own namespace so that the writer and reader templates find them by argument-dependent
// lookup; other record families of the adapter (the action records) add theirs the same way.
#define QUEN_PHOTOS_FIELDS(Type, ...)                 \
  template <typename S, typename F>                   \
  requires std::same_as<std::remove_const_t<S>, Type> \
  void visit(S& v, F&& f) { __VA_ARGS__ }

namespace quen::photos {

// The constraint lets one template take both a const and a mutable record of exactly this type, so
// the writer's const walk gets const members and the reader's walk gets assignable ones.
QUEN_PHOTOS_FIELDS(OpenImage, f("path", v.path); f("name", v.name); f("width", v.width);
                   f("height", v.height); f("content", v.content);)
QUEN_PHOTOS_FIELDS(AnalysisProvenance, f("source", v.source); f("engine", v.engine);
                   f("model_id", v.model_id); f("model_revision", v.model_revision);
                   f("language", v.language); f("content", v.content); f("scope", v.scope);)
QUEN_PHOTOS_FIELDS(ImageAnalysis, f("ocr_text", v.ocr_text); f("description", v.description);
                   f("objects", v.objects); f("pets", v.pets); f("people", v.people);
                   f("provenance", v.provenance); f("ocr_provenance", v.ocr_provenance);
                   f("vision_provenance", v.vision_provenance);)
QUEN_PHOTOS_FIELDS(OcrAnalysisComponent, f("text", v.text); f("provenance", v.provenance);)
QUEN_PHOTOS_FIELDS(VisionAnalysisComponent, f("description", v.description);
                   f("objects", v.objects); f("pets", v.pets); f("provenance", v.provenance);)
QUEN_PHOTOS_FIELDS(LocationProvenance, f("source", v.source); f("scope", v.scope);)
QUEN_PHOTOS_FIELDS(PhotoLocation, f("latitude", v.latitude); f("longitude", v.longitude);
                   f("label", v.label); f("provenance", v.provenance);)
QUEN_PHOTOS_FIELDS(LibraryPhoto, f("id", v.id); f("image", v.image); f("favorite", v.favorite);
                   f("folder", v.folder); f("people", v.people); f("tags", v.tags);
                   f("captured_at", v.captured_at); f("location", v.location);
                   f("analysis", v.analysis);)
QUEN_PHOTOS_FIELDS(Album, f("id", v.id); f("name", v.name); f("photo_ids", v.photo_ids);)
QUEN_PHOTOS_FIELDS(PhotoLibrary, f("photos", v.photos); f("albums", v.albums);)
QUEN_PHOTOS_FIELDS(MetadataIndexEntry, f("label", v.label); f("count", v.count);)
QUEN_PHOTOS_FIELDS(Rect01, f("x", v.x); f("y", v.y); f("w", v.w); f("h", v.h);)
QUEN_PHOTOS_FIELDS(Edits, f("crop", v.crop); f("rotate_quarters", v.rotate_quarters);)

}  // namespace quen::photos

namespace quen::photos::fields {

// Any type for which an unqualified `visit` with a generic visitor compiles, found by
// argument-dependent lookup; it keeps the generic record overloads away from strings, numbers and
// vectors.
template <typename S>
concept Record = requires(S& s) {
  visit(s, [](std::string_view, auto&) {});
};

template <typename S>
std::vector<std::string_view> names() {
  std::vector<std::string_view> out;
  // A value-initialized record is walked only for its names, so every record type must be
  // default-constructible; for `Rect01` this gives x, y, w, h.
  S probe{};
  visit(probe, [&](std::string_view name, auto&) { out.push_back(name); });
  return out;
}

// Lets `read_record` choose between an optional and a required field lookup per member.
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// ---- writing -------------------------------------------------------------------------------

inline Json write_value(const std::string& v) { return Json(v); }
inline Json write_value(bool v) { return Json(v); }
// Narrow unsigned fields are widened so that they all reach the one 64-bit unsigned Json
// constructor.
inline Json write_value(std::uint8_t v) { return Json(static_cast<std::uint64_t>(v)); }
inline Json write_value(std::uint32_t v) { return Json(static_cast<std::uint64_t>(v)); }
inline Json write_value(std::uint64_t v) { return Json(v); }
inline Json write_value(double v) { return actions::record::f64(v); }
// Declared ahead so that the vector and optional overloads below can find the record writer by
// ordinary lookup. Argument-dependent lookup alone would search the records' namespace, not this
// one.
template <Record S>
Json write_value(const S& v);
template <typename T>
Json write_value(const std::vector<T>& v) {
  Json out = Json::array();
  for (const auto& item : v) out.push_back(write_value(item));
  return out;
}
template <typename T>
Json write_value(const std::optional<T>& v) {
  // An absent optional becomes null rather than being left out, so every field name always appears
  // in the output.
  return v ? write_value(*v) : Json(nullptr);
}
template <Record S>
Json write_value(const S& v) {
  Json out = Json::object();
  visit(v, [&](std::string_view name, const auto& member) {
    out[std::string(name)] = write_value(member);
  });
  return out;
}

// ---- reading -------------------------------------------------------------------------------

template <typename T>
Status assign(Result<T> read, T& out) {
  // On failure `out` is left as it was; only a successful read replaces it.
  if (!read) return std::unexpected(std::move(read.error()));
  out = std::move(*read);
  return {};
}
inline Status read_into(const Json& v, std::string& out) {
  return assign(actions::record::read_string(v), out);
}
inline Status read_into(const Json& v, bool& out) {
  return assign(actions::record::read_bool(v), out);
}
inline Status read_into(const Json& v, std::uint8_t& out) {
  return assign(actions::record::read_u8(v), out);
}
inline Status read_into(const Json& v, std::uint64_t& out) {
  return assign(actions::record::read_u64(v), out);
}
inline Status read_into(const Json& v, double& out) {
  return assign(actions::record::read_f64(v), out);
}
Status read_into(const Json& v, std::uint32_t& out);
// Declared ahead so that the vector reader can recurse into record elements.
template <Record S>
Status read_into(const Json& v, S& out);
template <typename T>
Status read_into(const Json& v, std::vector<T>& out) {
  if (!v.is_array()) return std::unexpected(actions::record::invalid_type(v, "a sequence"));
  // The vector is cleared first, so a reused vector keeps nothing from before. If an element
  // fails, `out` holds the elements read before it.
  out.clear();
  out.reserve(v.size());
  for (const Json& item : v) {
    T element{};
    if (auto status = read_into(item, element); !status) return status;
    out.push_back(std::move(element));
  }
  return {};
}

// Reads the fields of a record body (object or array form) in declaration order. Unknown
// members are ignored, a missing optional reads as absent, a missing required field fails.
template <Record S>
Result<S> read_record(const Json* body, std::string expecting) {
  // Computed once per record type and shared by every later call; the positions in this list are
  // the indices passed to `required` and `optional` below.
  static const std::vector<std::string_view> field_names = names<S>();
  auto opened = actions::record::Fields::open(body, std::move(expecting), field_names);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const actions::record::Fields& fields = *opened;
  S out{};
  Status status;
  std::size_t index = 0;
  visit(out, [&](std::string_view, auto& member) {
    // The index advances on every call, even after a failure, so it always equals the member's
    // position in `field_names`.
    const std::size_t i = index++;
    // `visit` cannot be stopped, so after the first failure each remaining member returns at once.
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
      auto value = fields.required(i);
      if (!value) {
        status = std::unexpected(std::move(value.error()));
      } else {
        status = read_into(**value, member);
      }
    }
  });
  // A partly filled record is dropped, so callers get either a whole record or the first error.
  if (!status) return std::unexpected(std::move(status.error()));
  return out;
}

template <Record S>
Status read_into(const Json& v, S& out) {
  return assign(read_record<S>(&v, "a record"), out);
}

}  // namespace quen::photos::fields
