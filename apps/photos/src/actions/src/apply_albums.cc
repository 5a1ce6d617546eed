// Albums: creating, renaming, removing and their membership.
#include "apply_support.h"
#include "quen/base/unicode.h"

namespace quen::photos::apply {

// The input is checked before the document is loaded. The name is stored trimmed, an existing id
// is refused, and the new album starts with no photos.
Status apply(Document& doc, const PA::CreateAlbum& a) {
  if (!rules::album_id(a.id) || !rules::name(a.name)) return refuse(messages::kBadAlbum);
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  if (library.find_album(a.id) != nullptr) return refuse(messages::kAlbumExists);
  library.albums.push_back(Album{a.id, std::string(unicode::trim(a.name)), {}});
  loaded.write(doc);
  return {};
}

Status apply(Document& doc, const PA::RenameAlbum& a) {
  if (!rules::album_id(a.id) || !rules::name(a.name)) return refuse(messages::kBadAlbumName);
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  Album* album = library.find_album(a.id);
  if (album == nullptr) return refuse(messages::kMissingAlbum);
  album->name = a.name;
  loaded.write(doc);
  return {};
}

Status apply(Document& doc, const PA::RemoveAlbum& a) {
  if (!rules::album_id(a.id)) return refuse(messages::kBadAlbumId);
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  // erase_if returns how many albums it removed. Zero means no album had this id, and nothing is
  // written.
  if (std::erase_if(library.albums, [&](const Album& album) { return album.id == a.id; }) == 0) {
    return refuse(messages::kMissingAlbum);
  }
  loaded.write(doc);
  return {};
}

Status apply(Document& doc, const PA::SetAlbumMembership& a) {
  // The size cap is checked before loading, so an oversized list never costs a document read.
  if (!rules::album_id(a.album_id) || a.photo_ids.size() > 4096) {
    return refuse(messages::kBadAlbumMembership);
  }
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  // Duplicate ids are refused, and every id must name a photo in the library. The album's list is
  // then replaced as a whole, in the order given.
  if (!rules::unique(a.photo_ids) || !all_in_library(library, a.photo_ids)) {
    return refuse(messages::kUnknownAlbumMember);
  }
  Album* album = library.find_album(a.album_id);
  if (album == nullptr) return refuse(messages::kMissingAlbum);
  album->photo_ids = a.photo_ids;
  loaded.write(doc);
  return {};
}

// The create flag decides the case. With create true the id must be new; with false it must
// already exist. For example, saving an existing album with create true is refused as
// kAlbumExists.
Status apply(Document& doc, const PA::SaveAlbum& a) {
  const std::string name(unicode::trim(a.name));
  if (!rules::album_id(a.id) || !rules::name(name) || a.photo_ids.size() > 4096) {
    return refuse(messages::kBadAlbum);
  }
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  if (!rules::unique(a.photo_ids) || !all_in_library(library, a.photo_ids)) {
    return refuse(messages::kUnknownAlbumMember);
  }
  if (Album* album = library.find_album(a.id)) {
    if (a.create) return refuse(messages::kAlbumExists);
    album->name = name;
    album->photo_ids = a.photo_ids;
  } else {
    if (!a.create) return refuse(messages::kMissingAlbum);
    library.albums.push_back(Album{a.id, name, a.photo_ids});
  }
  loaded.write(doc);
  return {};
}

}  // namespace quen::photos::apply
