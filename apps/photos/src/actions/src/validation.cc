/*
 * Checks photo library input against fixed limits. Lengths are counted in Unicode scalars, and the
 * rules check for control characters, blank text, repeated list entries, id shapes, coordinate and
 * crop ranges, and analysis provenance. Each rule returns false at the first breach. Composite
 * rules such as photo_metadata and analysis are built from the simpler ones.
 */
#include <cmath>
#include <set>

#include "quen/base/unicode.h"
#include "quen/photos/validation.h"

namespace quen::photos::rules {
namespace {

// Counts Unicode scalars, not bytes, so 4096 two-byte characters still pass a 4096 limit.
std::size_t chars(std::string_view text) { return unicode::scalar_count(text); }

// Covers the C0 controls, DEL and the C1 range, so U+0085 counts as a control character.
bool control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> allowed) {
  for (auto a : allowed) {
    if (value == a) return true;
  }
  return false;
}

bool hex_digits(std::string_view text) {
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// At most `most` labels, each not blank, at most 128 characters, no control character, no two
// equal.
bool analysis_labels(std::span<const std::string> labels) {
  // The limits here are fixed: at most 64 labels, each at most 128 characters long.
  if (labels.size() > 64) return false;
  for (const auto& label : labels) {
    if (blank(label) || chars(label) > 128 || has_control(label)) return false;
  }
  return unique(labels);
}

}  // namespace

bool has_control(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (control(unicode::decode_next(text, pos))) return true;
  }
  return false;
}

bool blank(std::string_view text) { return unicode::trim(text).empty(); }

bool unique(std::span<const std::string> ids) {
  // The views point into the span's strings, which outlive the set. Comparison is byte for byte,
  // so "Ann" and "ann" both pass.
  std::set<std::string_view> seen;
  for (const auto& id : ids) {
    if (!seen.insert(id).second) return false;
  }
  return true;
}

bool photo_id(std::string_view id) { return !blank(id) && chars(id) <= 4096 && !has_control(id); }

bool album_id(std::string_view id) {
  constexpr std::string_view kPrefix = "photos.album:";
  // The 160 limit counts bytes and includes the 13-byte prefix, which leaves 147 bytes for the
  // rest.
  if (!id.starts_with(kPrefix) || id.size() > 160) return false;
  std::string_view rest = id.substr(kPrefix.size());
  if (rest.empty()) return false;
  for (char c : rest) {
    const bool allowed =
        std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    // Depending on the locale, isalnum can accept bytes above 0x7f. The extra test keeps the rest
    // to ASCII letters, digits and the three marks.
    if (!allowed || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool name(std::string_view name) {
  return !blank(name) && chars(name) <= 256 && !has_control(name);
}

bool person_label(std::string_view label) {
  // Length is measured after trimming, so surrounding spaces don't count. The control check still
  // looks at the whole label.
  return !blank(label) && chars(unicode::trim(label)) <= 128 && !has_control(label);
}

bool metadata_label(std::string_view label) { return !blank(label) && chars(label) <= 128; }

bool label_list(std::span<const std::string> labels) {
  if (labels.size() > 32) return false;
  for (const auto& label : labels) {
    if (!metadata_label(label)) return false;
  }
  return unique(labels);
}

bool photo_metadata(const std::optional<std::string>& folder, std::span<const std::string> people,
                    std::span<const std::string> tags,
                    const std::optional<std::string>& captured_at) {
  if (folder && !metadata_label(*folder)) return false;
  if (!label_list(people) || !label_list(tags)) return false;
  // The time must already be in canonical form. "2024:05:06 07:08:09" canonicalises to
  // "2024-05-06T07:08:09", which differs, so it is refused. A time that cannot be parsed yields no
  // value and is refused too.
  if (captured_at && canonical_capture_time(*captured_at) != *captured_at) return false;
  return true;
}

bool shared_location(const PhotoLocation& location) {
  const double lat = location.latitude, lon = location.longitude;
  // Checked first because NaN fails every comparison and would otherwise slip past the range test.
  // The bounds in the next line are inclusive, so the poles and ±180 pass.
  if (!std::isfinite(lat) || !std::isfinite(lon)) return false;
  if (lat < -90 || lat > 90 || lon < -180 || lon > 180) return false;
  if (location.label &&
      (blank(*location.label) || chars(*location.label) > 256 || has_control(*location.label))) {
    return false;
  }
  return is_one_of(location.provenance.source, {"user", "map", "exif", "device"}) &&
         location.provenance.scope == "shared";
}

bool content_id(std::string_view id) {
  // A content id is exactly 64 lowercase hex digits. Uppercase letters are refused here, although
  // hex_digits accepts either case.
  if (id.size() != 64) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool crop(const Rect01& r) {
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h)) {
    return false;
  }
  // Edges may touch. An x of 0.5 with a w of 0.5 gives 1.0 and passes, while 0.5 plus 0.6 gives
  // 1.1 and fails.
  return r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= 1 && r.y + r.h <= 1;
}

bool id_batch(std::span<const std::string> ids, std::size_t most) {
  if (ids.empty() || ids.size() > most) return false;
  for (const auto& id : ids) {
    if (!photo_id(id)) return false;
  }
  return unique(ids);
}

bool provenance(const AnalysisProvenance& p) {
  if (p.scope != "shared") return false;
  if (!is_one_of(p.source, {"local-ocr", "local-vision", "local-description", "user"})) {
    return false;
  }
  if (chars(p.engine) > 128 || has_control(p.engine)) return false;
  if (chars(p.model_id) > 128 || has_control(p.model_id)) return false;
  const std::size_t revision = p.model_revision.size();
  // A model revision is either empty or 40 or 64 hex digits, in either case.
  if (!(revision == 0 || ((revision == 40 || revision == 64) && hex_digits(p.model_revision)))) {
    return false;
  }
  // local-vision provenance must name the quen-vision engine and carry both a model id and a
  // revision.
  if (p.source == "local-vision" &&
      (p.engine != "quen-vision" || p.model_id.empty() || p.model_revision.empty())) {
    return false;
  }
  if (chars(p.language) > 16 || has_control(p.language)) return false;
  return p.content.empty() || content_id(p.content);
}

bool analysis(const ImageAnalysis& a) {
  if (chars(a.ocr_text) > 32768) return false;
  // Unlike the other text checks, OCR text may contain tab, LF and CR.
  for (std::size_t pos = 0; pos < a.ocr_text.size();) {
    const char32_t c = unicode::decode_next(a.ocr_text, pos);
    if (control(c) && c != '\t' && c != '\n' && c != '\r') return false;
  }
  const bool empty = a.ocr_text.empty() && a.description.empty() && a.objects.empty() &&
                     a.pets.empty() && a.people.empty();
  // An analysis with no text, description or labels is accepted only when an OCR or vision
  // component provenance is present.
  if (empty && !a.ocr_provenance && !a.vision_provenance) return false;
  if (chars(a.description) > 1024 || has_control(a.description)) return false;
  if (!analysis_labels(a.objects) || !analysis_labels(a.pets) || !analysis_labels(a.people)) {
    return false;
  }
  if (!provenance(a.provenance)) return false;
  // An OCR component must pass the general provenance rule and must also come from OCR, vision or
  // the user, not from a description.
  if (a.ocr_provenance &&
      !(provenance(*a.ocr_provenance) &&
        is_one_of(a.ocr_provenance->source, {"local-ocr", "local-vision", "user"}))) {
    return false;
  }
  if (a.vision_provenance && !provenance(*a.vision_provenance)) return false;
  return true;
}

}  // namespace quen::photos::rules
