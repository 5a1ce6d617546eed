#pragma once

#include <algorithm>
#include <set>
#include <string_view>

#include <automerge/automerge.h>

#include "messages.h"
#include "quen/base/error.h"
#include "quen/photos/library.h"
#include "quen/photos/open_image.h"
#include "quen/photos/photos_action.h"
#include "quen/photos/validation.h"

namespace quen::photos::apply {

using automerge::Document;
using PA = PhotosAction;

inline std::unexpected<Error> refuse(std::string_view message) {
  return fail(std::string(message));
}

// The library as the document holds it and the copy an action changes; writing compares the two,
// so that the document is read only once per action.
struct Loaded {
  explicit Loaded(const Document& doc) : before(read_library(doc)), library(before) {}
  void write(Document& doc) const { write_library(doc, library, before); }
  PhotoLibrary before;
  PhotoLibrary library;
};

// The photograph or "that photograph is no longer in the library".
Result<LibraryPhoto*> photo_in(PhotoLibrary& library, std::string_view id);
// Do all ids name photographs of the library?
bool all_in_library(const PhotoLibrary& library, std::span<const std::string> ids);
bool holds(const std::vector<std::string>& labels, std::string_view label);
void remove_label(std::vector<std::string>& labels, std::string_view label);

Status apply(Document& doc, const PA::SetEdits& a);
Status apply(Document& doc, const PA::ImportPhoto& a);
Status apply(Document& doc, const PA::RefreshImportedMetadata& a);
Status apply(Document& doc, const PA::SelectPhoto& a);
Status apply(Document& doc, const PA::RemovePhoto& a);
Status apply(Document& doc, const PA::SetFavorite& a);
Status apply(Document& doc, const PA::SetFavorites& a);
Status apply(Document& doc, const PA::SetMetadata& a);
Status apply(Document& doc, const PA::SetMetadataBatch& a);
Status apply(Document& doc, const PA::SetPersonMembership& a);
Status apply(Document& doc, const PA::RenamePerson& a);
Status apply(Document& doc, const PA::RemovePerson& a);
Status apply(Document& doc, const PA::SetImageAnalysis& a);
Status apply(Document& doc, const PA::MergeImageAnalysis& a);
Status apply(Document& doc, const PA::SetPhotoLocation& a);
Status apply(Document& doc, const PA::ClearPhotoLocation& a);
Status apply(Document& doc, const PA::CreateAlbum& a);
Status apply(Document& doc, const PA::RenameAlbum& a);
Status apply(Document& doc, const PA::RemoveAlbum& a);
Status apply(Document& doc, const PA::SetAlbumMembership& a);
Status apply(Document& doc, const PA::SaveAlbum& a);

}  // namespace quen::photos::apply
