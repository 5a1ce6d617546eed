// The open image, importing and selecting photographs, favorites and shared locations.
#include "apply_support.h"
#include "quen/base/unicode.h"

namespace quen::photos::apply {
namespace {

// The id must equal the one derived from the image. The path must be non-blank, within 4096
// scalars and free of control characters, and the content must be present.
bool acceptable_import(const LibraryPhoto& photo) {
  const OpenImage& image = photo.image;
  if (photo.id != photo_id_for_image(image) || !rules::photo_id(photo.id)) return false;
  if (!rules::name(image.name)) return false;
  if (rules::blank(image.path) || unicode::scalar_count(image.path) > 4096 ||
      rules::has_control(image.path)) {
    return false;
  }
  if (!image.content) return false;
  // The product is taken in 64 bits, so large sizes are compared with the cap without wrapping.
  if (image.width == 0 || image.height == 0 ||
      std::uint64_t{image.width} * image.height > 33554432) {
    return false;
  }
  if (!rules::photo_metadata(photo.folder, photo.people, photo.tags, photo.captured_at)) {
    return false;
  }
  if (photo.analysis && !rules::analysis(*photo.analysis)) return false;
  if (photo.location && !rules::shared_location(*photo.location)) return false;
  return true;
}

}  // namespace

Status apply(Document& doc, const PA::SetEdits& a) {
  // rotate_quarters may be 0 to 3. The edits are written directly, without loading the library.
  if (!rules::crop(a.crop) || a.rotate_quarters >= 4) return refuse(messages::kBadEdits);
  write_edits(doc, Edits{a.crop, a.rotate_quarters});
  return {};
}

Status apply(Document& doc, const PA::ImportPhoto& a) {
  if (!acceptable_import(a.photo)) return refuse(messages::kBadImport);
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  // Importing an id that is already present keeps the stored entry with its metadata, and just
  // reopens its image.
  if (library.find_photo(a.photo.id) == nullptr) library.photos.push_back(a.photo);
  const LibraryPhoto* entry = library.find_photo(a.photo.id);
  if (entry == nullptr) return refuse(messages::kImportProducedNothing);
  const OpenImage image = entry->image;
  // The library is written before the image is opened, using a copy taken from the entry.
  loaded.write(doc);
  open_image(doc, image);
  return {};
}

Status apply(Document& doc, const PA::RefreshImportedMetadata& a) {
  std::optional<std::string> captured_at;
  if (a.captured_at) {
    captured_at = rules::canonical_capture_time(*a.captured_at);
    if (!captured_at) return refuse(messages::kBadReindexTime);
  }
  // Empty metadata apart from the time means only the time is checked. A given location must be
  // shared-valid and come from "exif".
  if (!rules::photo_id(a.photo_id) || !rules::photo_metadata(std::nullopt, {}, {}, captured_at) ||
      (a.location &&
       (!rules::shared_location(*a.location) || a.location->provenance.source != "exif"))) {
    return refuse(messages::kBadReindex);
  }
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  auto photo = photo_in(library, a.photo_id);
  if (!photo) return std::unexpected(std::move(photo.error()));
  LibraryPhoto& p = **photo;
  // A capture time that is already set is never overwritten by a refreshed one.
  if (!p.captured_at) p.captured_at = captured_at;
  // A location a person or a device chose is never replaced by one read from the file.
  if (!p.location || p.location->provenance.source == "exif") p.location = a.location;
  loaded.write(doc);
  return {};
}

Status apply(Document& doc, const PA::SelectPhoto& a) {
  if (!rules::photo_id(a.photo_id)) return refuse(messages::kBadPhotoId);
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  auto photo = photo_in(library, a.photo_id);
  if (!photo) return std::unexpected(std::move(photo.error()));
  // Selecting only opens the image. The library is not written.
  open_image(doc, (*photo)->image);
  return {};
}

Status apply(Document& doc, const PA::RemovePhoto& a) {
  if (!rules::photo_id(a.photo_id)) return refuse(messages::kBadPhotoId);
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  const auto removed = std::erase_if(
      library.photos, [&](const LibraryPhoto& photo) { return photo.id == a.photo_id; });
  if (removed == 0) return refuse(messages::kMissingPhoto);
  // The photo's id is also removed from every album, so no album keeps pointing at it.
  for (auto& album : library.albums) std::erase(album.photo_ids, a.photo_id);
  loaded.write(doc);
  // The open image is read after the library is written. It is closed only when it belongs to the
  // removed photo.
  if (auto open = read_open_image(doc); open && photo_id_for_image(*open) == a.photo_id) {
    close_image(doc);
  }
  return {};
}

Status apply(Document& doc, const PA::SetFavorite& a) {
  if (!rules::photo_id(a.photo_id)) return refuse(messages::kBadPhotoId);
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  auto photo = photo_in(library, a.photo_id);
  if (!photo) return std::unexpected(std::move(photo.error()));
  (*photo)->favorite = a.favorite;
  loaded.write(doc);
  return {};
}

Status apply(Document& doc, const PA::SetFavorites& a) {
  if (!rules::id_batch(a.photo_ids)) return refuse(messages::kBadFavoriteBatch);
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  // Every id must be in the library before any flag changes, so a batch with one unknown id
  // changes nothing.
  if (!all_in_library(library, a.photo_ids)) return refuse(messages::kMissingSelected);
  for (auto& photo : library.photos) {
    if (holds(a.photo_ids, photo.id)) photo.favorite = a.favorite;
  }
  loaded.write(doc);
  return {};
}

Status apply(Document& doc, const PA::SetPhotoLocation& a) {
  if (!rules::photo_id(a.photo_id) || !rules::shared_location(a.location)) {
    return refuse(messages::kBadLocation);
  }
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  auto photo = photo_in(library, a.photo_id);
  if (!photo) return std::unexpected(std::move(photo.error()));
  (*photo)->location = a.location;
  loaded.write(doc);
  return {};
}

Status apply(Document& doc, const PA::ClearPhotoLocation& a) {
  if (!rules::photo_id(a.photo_id)) return refuse(messages::kBadPhotoId);
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  auto photo = photo_in(library, a.photo_id);
  if (!photo) return std::unexpected(std::move(photo.error()));
  // Clearing a location that is not set is refused rather than treated as done.
  if (!(*photo)->location) return refuse(messages::kNoLocation);
  (*photo)->location.reset();
  loaded.write(doc);
  return {};
}

}  // namespace quen::photos::apply
