/*
 * Adds linear-search lookups of photographs and albums by id, the rule that turns an opened image
 * into a photograph id, and a bounded unsigned 32-bit reader for the JSON field code. new_photo
 * uses that id rule, so a photograph's id follows from its image alone.
 */
#include <algorithm>
#include <limits>

#include "quen/photos/record_fields.h"
#include "quen/photos/records.h"

namespace quen::photos {

const LibraryPhoto* PhotoLibrary::find_photo(std::string_view id) const {
  // Linear search: the first match wins, and nullptr means the id is absent.
  auto it = std::ranges::find(photos, id, &LibraryPhoto::id);
  return it == photos.end() ? nullptr : &*it;
}
LibraryPhoto* PhotoLibrary::find_photo(std::string_view id) {
  auto it = std::ranges::find(photos, id, &LibraryPhoto::id);
  return it == photos.end() ? nullptr : &*it;
}
const Album* PhotoLibrary::find_album(std::string_view id) const {
  auto it = std::ranges::find(albums, id, &Album::id);
  return it == albums.end() ? nullptr : &*it;
}
Album* PhotoLibrary::find_album(std::string_view id) {
  auto it = std::ranges::find(albums, id, &Album::id);
  return it == albums.end() ? nullptr : &*it;
}

std::string photo_id_for_image(const OpenImage& image) {
  // A known content hash takes precedence over the path. The test shows {"/a.jpg", content "abc"}
  // giving "photos.photo:abc" and, without content, "photos.photo:path:/a.jpg".
  if (image.content) return std::string(kPhotoIdPrefix) + *image.content;
  return std::string(kPathPhotoIdPrefix) + image.path;
}

LibraryPhoto new_photo(const OpenImage& image) {
  LibraryPhoto photo;
  photo.id = photo_id_for_image(image);
  photo.image = image;
  return photo;
}

namespace fields {

Status read_into(const Json& v, std::uint32_t& out) {
  // Read as 64-bit first, then range-checked, so 4294967296 fails with the u32 message instead of
  // wrapping to 0.
  auto read = actions::record::read_u64(v);
  if (!read) return std::unexpected(std::move(read.error()));
  if (*read > std::numeric_limits<std::uint32_t>::max()) {
    return fail("invalid value: integer `{}`, expected u32", *read);
  }
  out = static_cast<std::uint32_t>(*read);
  return {};
}

}  // namespace fields
}  // namespace quen::photos
