// The operations of one album and of one approved person.
#include <memory>

#include "arguments.h"
#include "operation_support.h"
#include "operations.h"

namespace quen::photos::catalogue {

// Attaches to a resource the operations offered on one album and on one approved person. Fixed
// operations carry a value built now, and bound ones carry a binder that reads the invocation's
// arguments through the helpers of arguments.h when it is invoked. Every binder captures its id,
// name or album by value, so it stays usable after the album or person passed in is gone. Renames
// and memberships take the text or list as given, so a blank name reaches the change as an empty
// text.
void add_album_operations(Resource& resource, const Album& album) {
  // Copied once so each binder below owns the id instead of referring into the album, which may
  // not outlive the operations.
  const std::string id = album.id;
  resource.with_action(
      device_command("open", "Open album", PO{PO::ViewAlbum{id}})
          .with_description("Show this album's photographs without changing membership"));
  resource.with_action(destructive_change("remove", "Remove album", PA{PA::RemoveAlbum{id}}));
  resource.with_action(
      bound_change(
          "rename", "Rename album", {ActionParam::required_text("name", "new album name")},
          "New album name",
          [id](const ActionArgs& args) {
            // text_or_empty trims, so "  Summer " becomes "Summer", and an absent or blank name
            // becomes an empty text rather than being refused here.
            return PA{PA::RenameAlbum{id, text_or_empty(args, "name")}};
          },
          true)
          .with_description("Change this album's visible name while keeping its stable id"));
  resource.with_action(
      bound_change(
          "set-membership", "Set album membership",
          {photo_ids_param(true, 0,
                           "JSON array of stable photo ids; an empty array clears the album")},
          "JSON array of photos.photo:… ids (an empty array clears the album)",
          [id](const ActionArgs& args) {
            // Only string entries of photo_ids are kept: ["a", 3] gives ["a"], and an empty array
            // gives an empty membership.
            return PA{PA::SetAlbumMembership{id, photo_id_list(args)}};
          },
          true)
          .with_description("Replace this album's photograph membership atomically"));
  // Both arguments are optional: what is left out stays as the album has it now, so saving a new
  // name never empties the album.
  resource.with_action(
      bound_change(
          "save", "Save album",
          {ActionParam::optional_text("name", "visible album name"),
           photo_ids_param(false, 0, "JSON array of stable photo ids")},
          "Name and complete membership",
          // Shared: the binder is copied with its operation, and an album may be large.
          [album = std::make_shared<const Album>(album)](const ActionArgs& args) {
            // The presence of the array decides, not its size: an empty array replaces the
            // membership with nothing, while no array keeps the ids the album had when these
            // operations were built.
            auto ids = args.array("photo_ids") ? photo_id_list(args) : album->photo_ids;
            // optional_text gives none for a blank name, so "  " keeps the album's name as it was
            // when these operations were built rather than clearing it.
            return PA{PA::SaveAlbum{album->id, optional_text(args, "name").value_or(album->name),
                                    std::move(ids), false}};
          },
          true)
          .with_description("Atomically rename this album and replace its membership"));
}

// The person is the approved label itself, and each binder below captures its own copy of it.
void add_person_operations(Resource& resource, const std::string& person) {
  resource.with_action(device_command("open", "View person", PO{PO::ViewPerson{person}})
                           .with_description("Show photographs tagged with this person"));
  resource.with_action(
      bound_change(
          "set-membership", "Set person membership",
          {photo_ids_param(
              true, 0, "JSON array of stable photo ids; an empty array removes this person label")},
          "JSON array of approved photos.photo:… ids (an empty array removes the label)",
          [person](const ActionArgs& args) {
            return PA{PA::SetPersonMembership{person, photo_id_list(args)}};
          },
          true)
          .with_description(
              "Replace this approved person's shared photograph membership atomically"));
  resource.with_action(
      bound_change(
          "rename", "Rename or merge person",
          {ActionParam::required_text("name", "new approved person label")},
          "New approved person label; an existing label merges shared memberships",
          [person](const ActionArgs& args) {
            // A blank name is passed on as an empty text, not refused here.
            return PA{PA::RenamePerson{person, text_or_empty(args, "name")}};
          },
          true)
          .with_description(
              "Rename this approved person label, or merge it into an existing label"));
  resource.with_action(
      destructive_change("remove-person", "Remove person label", PA{PA::RemovePerson{person}})
          .with_description("Remove this approved person label from every shared photograph"));
}

}  // namespace quen::photos::catalogue
