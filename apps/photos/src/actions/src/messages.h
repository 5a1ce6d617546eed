/*
 * Refusal texts of photos actions, returned as error messages and compared word for word by the
 * action tests, so editing one changes those expectations. Several near-duplicates are kept apart
 * on purpose, because different actions report them.
 */
#pragma once

#include <string_view>

// The refusals of photos actions, shown to people as they stand.
namespace quen::photos::messages {

// Refused for a SetEdits whose crop has no area or lies outside the image, or whose quarter turn
// is outside 0 to 3.
inline constexpr std::string_view kBadEdits =
    "photo edits must name a non-empty crop inside the image and a quarter turn from 0 to 3";
inline constexpr std::string_view kBadImport =
    "photo metadata must be canonical, portable, and bounded";
inline constexpr std::string_view kImportProducedNothing =
    "photo import did not produce a library entry";
inline constexpr std::string_view kBadReindexTime =
    "reindexed capture time is not valid EXIF or ISO metadata";
inline constexpr std::string_view kBadReindex =
    "reindexed metadata must be valid local EXIF metadata";
inline constexpr std::string_view kBadPhotoId = "photograph resource id is invalid or too long";
inline constexpr std::string_view kMissingPhoto = "that photograph is no longer in the library";
inline constexpr std::string_view kBadFavoriteBatch =
    "favorite batch must contain unique, valid photograph ids";
inline constexpr std::string_view kMissingSelected =
    "a selected photograph is no longer in the library";
// Returned by SetMetadata, while SetMetadataBatch returns the "canonical" variant below.
inline constexpr std::string_view kBadCaptureTime =
    "capture date/time must be a valid ISO 8601 value";
inline constexpr std::string_view kBadMetadata =
    "photo metadata must be short, non-empty labels without duplicates";
inline constexpr std::string_view kBadMetadataBatch =
    "metadata batch must contain unique, valid photograph ids";
inline constexpr std::string_view kBadBatchCaptureTime =
    "capture date/time must be a valid canonical ISO 8601 value";
inline constexpr std::string_view kBadBatchMetadata =
    "batch metadata must be short, valid, and free of duplicate labels";
inline constexpr std::string_view kBadMembership =
    "person membership must name a short label and unique valid photograph ids";
inline constexpr std::string_view kMissingMembershipPhoto =
    "a person membership photograph is no longer in the library";
inline constexpr std::string_view kMembershipOverLimit =
    "person membership would exceed this photograph's metadata limit";
// The plural form is RenamePerson's refusal, and the singular kBadPersonLabel below is
// RemovePerson's.
inline constexpr std::string_view kBadPersonLabels =
    "person labels must be short, non-empty, and free of control characters";
inline constexpr std::string_view kRenameOverLimit =
    "renaming this person would exceed a photograph's metadata limit";
inline constexpr std::string_view kBadPersonLabel =
    "person label must be short, non-empty, and free of control characters";
inline constexpr std::string_view kMissingPerson = "that person is no longer in the shared library";
// Used for SetImageAnalysis. MergeImageAnalysis uses kBadMergeAnalysis instead, which also
// requires analyzer provenance.
inline constexpr std::string_view kBadAnalysis =
    "image analysis must be compact, explicitly shared, and carry safe provenance";
inline constexpr std::string_view kAnalysisWrongContent =
    "analysis provenance does not name this photograph's content";
inline constexpr std::string_view kBadMergeAnalysis =
    "image analysis must be compact, explicitly shared, and carry analyzer provenance";
inline constexpr std::string_view kMergeWrongContent =
    "analysis components do not name this photograph's content";
inline constexpr std::string_view kBadMergedAnalysis =
    "merged image analysis is invalid or exceeds a shared-data bound";
inline constexpr std::string_view kBadLocation =
    "a shared location needs finite WGS-84 coordinates, an explicit shared scope, and safe "
    "provenance";
inline constexpr std::string_view kNoLocation = "that photograph does not have a shared location";
// Returned by CreateAlbum for a malformed id and by SaveAlbum for a blank name; RenameAlbum uses
// kBadAlbumName.
inline constexpr std::string_view kBadAlbum = "an album needs an id and a name";
inline constexpr std::string_view kAlbumExists = "that album already exists";
inline constexpr std::string_view kBadAlbumName = "an album needs a name";
inline constexpr std::string_view kBadAlbumId = "that album id is invalid";
// Returned for an over-long membership list, before duplicate or unknown ids are checked.
inline constexpr std::string_view kBadAlbumMembership = "album membership or stable id is invalid";
inline constexpr std::string_view kUnknownAlbumMember =
    "album membership contains an unknown or duplicate photograph";
inline constexpr std::string_view kMissingAlbum = "that album is no longer in the library";

}  // namespace quen::photos::messages
