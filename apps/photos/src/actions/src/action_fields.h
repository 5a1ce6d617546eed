/*
 * Lists, for each PhotosAction alternative, its JSON members as f("key", v.member) calls.
 * fields::write_value and fields::read_record in action_json.cc work through these tables. So a
 * key here is the member's name in the JSON text, and the call order is the order in which the
 * members are written.
 */
#pragma once

#include "quen/photos/action_json.h"
#include "quen/photos/photos_action.h"
#include "quen/photos/record_fields.h"

// The field tables of the action variants (see record_fields.h for how they are used).
namespace quen::photos {

using PA = PhotosAction;
// There is one table per alternative, 21 in all to match the 21 in PhotosAction::Variant, and each
// key is spelled like its C++ member. The FieldChange, LabelChange and LocationChange members of
// SetMetadataBatch get their write_value and read_into overloads from action_json.h, which is
// included above.
QUEN_PHOTOS_FIELDS(PA::SetEdits, f("crop", v.crop); f("rotate_quarters", v.rotate_quarters);)
QUEN_PHOTOS_FIELDS(PA::ImportPhoto, f("photo", v.photo);)
QUEN_PHOTOS_FIELDS(PA::RefreshImportedMetadata, f("photo_id", v.photo_id);
                   f("captured_at", v.captured_at); f("location", v.location);)
QUEN_PHOTOS_FIELDS(PA::SelectPhoto, f("photo_id", v.photo_id);)
QUEN_PHOTOS_FIELDS(PA::RemovePhoto, f("photo_id", v.photo_id);)
QUEN_PHOTOS_FIELDS(PA::SetFavorite, f("photo_id", v.photo_id); f("favorite", v.favorite);)
QUEN_PHOTOS_FIELDS(PA::SetFavorites, f("photo_ids", v.photo_ids); f("favorite", v.favorite);)
QUEN_PHOTOS_FIELDS(PA::SetMetadata, f("photo_id", v.photo_id); f("folder", v.folder);
                   f("people", v.people); f("tags", v.tags); f("captured_at", v.captured_at);)
QUEN_PHOTOS_FIELDS(PA::SetMetadataBatch, f("photo_ids", v.photo_ids); f("folder", v.folder);
                   f("people", v.people); f("tags", v.tags); f("captured_at", v.captured_at);
                   f("location", v.location);)
QUEN_PHOTOS_FIELDS(PA::SetPersonMembership, f("person", v.person); f("photo_ids", v.photo_ids);)
QUEN_PHOTOS_FIELDS(PA::RenamePerson, f("from", v.from); f("to", v.to);)
QUEN_PHOTOS_FIELDS(PA::RemovePerson, f("person", v.person);)
QUEN_PHOTOS_FIELDS(PA::SetImageAnalysis, f("photo_id", v.photo_id); f("analysis", v.analysis);)
QUEN_PHOTOS_FIELDS(PA::MergeImageAnalysis, f("photo_id", v.photo_id); f("analysis", v.analysis);)
QUEN_PHOTOS_FIELDS(PA::SetPhotoLocation, f("photo_id", v.photo_id); f("location", v.location);)
QUEN_PHOTOS_FIELDS(PA::ClearPhotoLocation, f("photo_id", v.photo_id);)
QUEN_PHOTOS_FIELDS(PA::CreateAlbum, f("id", v.id); f("name", v.name);)
QUEN_PHOTOS_FIELDS(PA::RenameAlbum, f("id", v.id); f("name", v.name);)
QUEN_PHOTOS_FIELDS(PA::RemoveAlbum, f("id", v.id);)
QUEN_PHOTOS_FIELDS(PA::SetAlbumMembership, f("album_id", v.album_id); f("photo_ids", v.photo_ids);)
QUEN_PHOTOS_FIELDS(PA::SaveAlbum, f("id", v.id); f("name", v.name); f("photo_ids", v.photo_ids);
                   f("create", v.create);)

}  // namespace quen::photos
