/*
 * Describes every change a participant may make to the shared photo library as plain values.
 * PhotosAction holds one of 21 request structs in a std::variant, and FieldChange, LabelChange and
 * LocationChange let one batch request say, field by field, what to do with each photograph's
 * value. All the types use defaulted memberwise equality, so two actions are equal only when they
 * hold the same alternative with equal fields. An alternative's position in Variant is its index,
 * and name() maps that index through kPhotosActionNames, which lists the 21 names in the same
 * order. action_json.cc reads and writes the JSON text by those same positions.
 */
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quen/photos/records.h"

namespace quen::photos {

// A change of one optional text field of several photographs at once.
struct FieldChange {
  // Leaves each photograph's field as it is, and is written to JSON as the bare name "Keep".
  struct Keep {
    friend bool operator==(const Keep&, const Keep&) = default;
  };
  // Empties the field on each photograph, and is written as the bare name "Clear".
  struct Clear {
    friend bool operator==(const Clear&, const Clear&) = default;
  };
  // Gives every listed photograph the same text, and is written as {"Set": value}.
  struct Set {
    std::string value;
    friend bool operator==(const Set&, const Set&) = default;
  };
  // The alternatives come in the order Keep, Clear, Set, the same order as the reader's name
  // array, because the reader picks the alternative by position and the two orders must agree.
  std::variant<Keep, Clear, Set> value;
  friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

// A change of a label list (people, tags) of several photographs at once.
struct LabelChange {
  struct Keep {
    friend bool operator==(const Keep&, const Keep&) = default;
  };
  struct Clear {
    friend bool operator==(const Clear&, const Clear&) = default;
  };
  struct Set {
    std::vector<std::string> labels;
    friend bool operator==(const Set&, const Set&) = default;
  };
  // Add and Remove each carry their own label list and are written as {"Add": labels} and
  // {"Remove": labels}. An Add or Remove that comes without a list is refused when read.
  struct Add {
    std::vector<std::string> labels;
    friend bool operator==(const Add&, const Add&) = default;
  };
  struct Remove {
    std::vector<std::string> labels;
    friend bool operator==(const Remove&, const Remove&) = default;
  };
  // Positions 0 to 4 are Keep, Clear, Set, Add and Remove. read_into in action_json.cc builds Set,
  // Add or Remove from index 2, 3 or 4.
  std::variant<Keep, Clear, Set, Add, Remove> value;
  friend bool operator==(const LabelChange&, const LabelChange&) = default;
};

// A change of the shared location of several photographs at once.
struct LocationChange {
  struct Keep {
    friend bool operator==(const Keep&, const Keep&) = default;
  };
  struct Clear {
    friend bool operator==(const Clear&, const Clear&) = default;
  };
  struct Set {
    PhotoLocation location;
    friend bool operator==(const Set&, const Set&) = default;
  };
  // Has the same three positions as FieldChange, and only Set carries data, a whole PhotoLocation.
  std::variant<Keep, Clear, Set> value;
  friend bool operator==(const LocationChange&, const LocationChange&) = default;
};

// One change any participant may make to the shared photo library. The variant order is fixed:
// it is the variant index and the order in which the reader lists the names it expected.
struct PhotosAction {
  // SetEdits is also the alternative that a default-constructed PhotosAction holds, with a default
  // crop and rotate_quarters 0.
  struct SetEdits {
    Rect01 crop;
    std::uint8_t rotate_quarters = 0;
    friend bool operator==(const SetEdits&, const SetEdits&) = default;
  };
  struct ImportPhoto {
    LibraryPhoto photo;
    friend bool operator==(const ImportPhoto&, const ImportPhoto&) = default;
  };
  // An absent optional is written as null, and a missing member reads back as absent, so both
  // forms carry the same request.
  struct RefreshImportedMetadata {
    std::string photo_id;
    std::optional<std::string> captured_at;
    std::optional<PhotoLocation> location;
    friend bool operator==(const RefreshImportedMetadata&,
                           const RefreshImportedMetadata&) = default;
  };
  struct SelectPhoto {
    std::string photo_id;
    friend bool operator==(const SelectPhoto&, const SelectPhoto&) = default;
  };
  struct RemovePhoto {
    std::string photo_id;
    friend bool operator==(const RemovePhoto&, const RemovePhoto&) = default;
  };
  // SetFavorite names one photograph, while SetFavorites applies one flag to a whole list of ids.
  struct SetFavorite {
    std::string photo_id;
    bool favorite = false;
    friend bool operator==(const SetFavorite&, const SetFavorite&) = default;
  };
  struct SetFavorites {
    std::vector<std::string> photo_ids;
    bool favorite = false;
    friend bool operator==(const SetFavorites&, const SetFavorites&) = default;
  };
  // Carries whole values for one photograph, where SetMetadataBatch carries a separate change per
  // field for a list of ids.
  struct SetMetadata {
    std::string photo_id;
    std::optional<std::string> folder;
    std::vector<std::string> people;
    std::vector<std::string> tags;
    std::optional<std::string> captured_at;
    friend bool operator==(const SetMetadata&, const SetMetadata&) = default;
  };
  // Each field holds its own change, so one request may mix, for example, Keep for folder with Add
  // for tags.
  struct SetMetadataBatch {
    std::vector<std::string> photo_ids;
    FieldChange folder;
    LabelChange people;
    LabelChange tags;
    FieldChange captured_at;
    LocationChange location;
    friend bool operator==(const SetMetadataBatch&, const SetMetadataBatch&) = default;
  };
  struct SetPersonMembership {
    std::string person;
    std::vector<std::string> photo_ids;
    friend bool operator==(const SetPersonMembership&, const SetPersonMembership&) = default;
  };
  struct RenamePerson {
    std::string from;
    std::string to;
    friend bool operator==(const RenamePerson&, const RenamePerson&) = default;
  };
  struct RemovePerson {
    std::string person;
    friend bool operator==(const RemovePerson&, const RemovePerson&) = default;
  };
  // SetImageAnalysis takes an optional analysis, while MergeImageAnalysis always requires one.
  struct SetImageAnalysis {
    std::string photo_id;
    std::optional<ImageAnalysis> analysis;
    friend bool operator==(const SetImageAnalysis&, const SetImageAnalysis&) = default;
  };
  struct MergeImageAnalysis {
    std::string photo_id;
    ImageAnalysis analysis;
    friend bool operator==(const MergeImageAnalysis&, const MergeImageAnalysis&) = default;
  };
  struct SetPhotoLocation {
    std::string photo_id;
    PhotoLocation location;
    friend bool operator==(const SetPhotoLocation&, const SetPhotoLocation&) = default;
  };
  struct ClearPhotoLocation {
    std::string photo_id;
    friend bool operator==(const ClearPhotoLocation&, const ClearPhotoLocation&) = default;
  };
  struct CreateAlbum {
    std::string id;
    std::string name;
    friend bool operator==(const CreateAlbum&, const CreateAlbum&) = default;
  };
  struct RenameAlbum {
    std::string id;
    std::string name;
    friend bool operator==(const RenameAlbum&, const RenameAlbum&) = default;
  };
  struct RemoveAlbum {
    std::string id;
    friend bool operator==(const RemoveAlbum&, const RemoveAlbum&) = default;
  };
  struct SetAlbumMembership {
    std::string album_id;
    std::vector<std::string> photo_ids;
    friend bool operator==(const SetAlbumMembership&, const SetAlbumMembership&) = default;
  };
  struct SaveAlbum {
    std::string id;
    std::string name;
    std::vector<std::string> photo_ids;
    bool create = false;
    friend bool operator==(const SaveAlbum&, const SaveAlbum&) = default;
  };

  using Variant =
      std::variant<SetEdits, ImportPhoto, RefreshImportedMetadata, SelectPhoto, RemovePhoto,
                   SetFavorite, SetFavorites, SetMetadata, SetMetadataBatch, SetPersonMembership,
                   RenamePerson, RemovePerson, SetImageAnalysis, MergeImageAnalysis,
                   SetPhotoLocation, ClearPhotoLocation, CreateAlbum, RenameAlbum, RemoveAlbum,
                   SetAlbumMembership, SaveAlbum>;
  // value.index() is the number that name() looks up and that the JSON writer and reader use as
  // the variant's tag.
  Variant value;

  // A converting constructor from any single alternative, so a bare PhotosAction::SetFavorite{id,
  // true} can be passed wherever a PhotosAction is expected. The requires-clause keeps types that
  // cannot build the Variant out of overload resolution.
  template <typename V>
  requires std::constructible_from<Variant, V> PhotosAction(V v) : value(std::move(v)) {}
  // std::variant default-constructs its first alternative, so this yields a SetEdits.
  PhotosAction() = default;

  // Returns a view into the static name table, which stays valid for the life of the program.
  std::string_view name() const;
  friend bool operator==(const PhotosAction&, const PhotosAction&) = default;
};

// Variant names in variant order.
inline constexpr std::array<std::string_view, 21> kPhotosActionNames = {"SetEdits",
                                                                        "ImportPhoto",
                                                                        "RefreshImportedMetadata",
                                                                        "SelectPhoto",
                                                                        "RemovePhoto",
                                                                        "SetFavorite",
                                                                        "SetFavorites",
                                                                        "SetMetadata",
                                                                        "SetMetadataBatch",
                                                                        "SetPersonMembership",
                                                                        "RenamePerson",
                                                                        "RemovePerson",
                                                                        "SetImageAnalysis",
                                                                        "MergeImageAnalysis",
                                                                        "SetPhotoLocation",
                                                                        "ClearPhotoLocation",
                                                                        "CreateAlbum",
                                                                        "RenameAlbum",
                                                                        "RemoveAlbum",
                                                                        "SetAlbumMembership",
                                                                        "SaveAlbum"};

}  // namespace quen::photos
