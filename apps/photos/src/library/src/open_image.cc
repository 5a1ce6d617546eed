/*
 * Reads and writes the image that is currently open and its edits, both kept at the document root.
 * Edits live in a map holding crop and quarter-turn texts. Reads fall back to the older edits key,
 * and every write_edits removes that older key. open_image stores the image, resets edits to
 * defaults and adds a photograph for it to the library if none exists; close_image removes the
 * image and resets edits.
 */
#include "quen/photos/open_image.h"

#include "doc_access.h"
#include "keys.h"
#include "quen/photos/library.h"
#include "quen/photos/records_json.h"

namespace quen::photos {
namespace {

using automerge::Document;
using automerge::ObjId;
using automerge::ObjType;

// Gives none only when the map is absent. A present but unreadable field keeps its default in
// Edits.
std::optional<Edits> edits_in(const Document& doc, std::string_view key) {
  auto map = access::child(doc, ObjId::root(), key, ObjType::Map);
  if (!map) return std::nullopt;
  Edits edits;
  if (auto text = access::string_at(doc, *map, keys::kCrop)) {
    if (auto crop = read_json_text<Rect01>(*text)) edits.crop = *crop;
  }
  if (auto text = access::string_at(doc, *map, keys::kRotateQuarters)) {
    if (auto parsed = parse_json(*text)) {
      std::uint8_t quarters = 0;
      if (fields::read_into(*parsed, quarters)) edits.rotate_quarters = quarters;
    }
  }
  return edits;
}

}  // namespace

std::optional<OpenImage> read_open_image(const Document& doc) {
  // Concurrent writers can leave several values under the key. The first one that parses as an
  // OpenImage wins, and objects and non-text values are passed over.
  for (const auto& candidate :
       doc.get_all(ObjId::root(), automerge::Prop(std::string(keys::kImage)))) {
    if (candidate.value.is_object) continue;
    const auto* text = candidate.value.scalar.get_if<std::string>();
    if (text == nullptr) continue;
    if (auto image = read_json_text<OpenImage>(*text)) return std::move(*image);
  }
  return std::nullopt;
}

Edits read_edits(const Document& doc) {
  // The current key is preferred over the older one; with neither present the defaults are
  // returned.
  if (auto edits = edits_in(doc, keys::kEdits)) return *edits;
  return edits_in(doc, keys::kOlderEdits).value_or(Edits{});
}

void write_edits(Document& doc, const Edits& edits) {
  const ObjId root = ObjId::root();
  auto map = access::ensure(doc, root, keys::kEdits, ObjType::Map);
  if (!map) return;
  const Edits stored = edits_in(doc, keys::kEdits).value_or(Edits{});
  // When the crop text is absent, both fields are written even if they equal the defaults, so the
  // map always ends up complete.
  const bool fresh = !access::string_at(doc, *map, keys::kCrop).has_value();
  if (fresh || stored.crop != edits.crop)
    access::put(doc, *map, keys::kCrop, to_json_text(edits.crop));
  if (fresh || stored.rotate_quarters != edits.rotate_quarters) {
    access::put(doc, *map, keys::kRotateQuarters, std::to_string(edits.rotate_quarters));
  }
  // Once the current map is written, the older key is dropped so read_edits can no longer fall
  // back to it.
  access::erase_if_present(doc, root, keys::kOlderEdits);
}

void open_image(Document& doc, const OpenImage& image) {
  access::put(doc, ObjId::root(), keys::kImage, to_json_text(image));
  write_edits(doc, Edits{});
  PhotoLibrary library = read_library(doc);
  // The whole library is read and written back only when no photograph has this image's id, so
  // reopening a known image leaves the library untouched.
  if (library.find_photo(photo_id_for_image(image)) == nullptr) {
    library.photos.push_back(new_photo(image));
    write_library(doc, library);
  }
}

void close_image(Document& doc) {
  access::erase_if_present(doc, ObjId::root(), keys::kImage);
  write_edits(doc, Edits{});
}

}  // namespace quen::photos
