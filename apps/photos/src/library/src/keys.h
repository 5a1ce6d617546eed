/*
 * Names every key that the photo library, the open image and the edits use in a document, the keys
 * of the older layouts they replace, and tables drawn from these keys. The split layout keeps one
 * map per photograph field, keyed by photograph id, beside the order lists, the album and removal
 * maps and the metadata indexes. kMaps and kLists list those objects, and kDimensions ties each
 * index map to the prefix of its entries.
 */
#pragma once

#include <array>
#include <string_view>

// Keys of the photo library inside its document.
namespace quen::photos::keys {

inline constexpr std::string_view kLibrary = "photos_library";
// Root key of the older layout, holding the whole library as one JSON text; the library tests
// expect the first write to remove it.
inline constexpr std::string_view kOlderLibrary = "library";
// Root key of the open image, stored as JSON text.
inline constexpr std::string_view kImage = "image";
inline constexpr std::string_view kEdits = "photos_edits";
// Root key of the older edits map, which is read and then removed when edits are written.
inline constexpr std::string_view kOlderEdits = "edits";
inline constexpr std::string_view kCrop = "crop";
inline constexpr std::string_view kRotateQuarters = "rotate_quarters";

inline constexpr std::string_view kPhotoOrder = "photo_order";
inline constexpr std::string_view kAlbumOrder = "album_order";
// Map of per-photograph maps in the older layout, still ensured among the split maps.
inline constexpr std::string_view kOlderPhotos = "photos";
inline constexpr std::string_view kPhotoCore = "photo_core";
inline constexpr std::string_view kPhotoFavorite = "photo_favorite";
inline constexpr std::string_view kPhotoFolder = "photo_folder";
inline constexpr std::string_view kPhotoPeople = "photo_people";
inline constexpr std::string_view kPhotoTags = "photo_tags";
inline constexpr std::string_view kPhotoCapturedAt = "photo_captured_at";
inline constexpr std::string_view kPhotoAnalysis = "photo_analysis";
inline constexpr std::string_view kPhotoAnalysisOcr = "photo_analysis_ocr";
inline constexpr std::string_view kPhotoAnalysisVision = "photo_analysis_vision";
inline constexpr std::string_view kPhotoLocation = "photo_location";
inline constexpr std::string_view kAlbums = "albums";
inline constexpr std::string_view kRemovedPhotos = "removed_photos";
inline constexpr std::string_view kRemovedAlbums = "removed_albums";
inline constexpr std::string_view kMetadataFolders = "metadata_folders";
inline constexpr std::string_view kMetadataPeople = "metadata_people";
inline constexpr std::string_view kMetadataTags = "metadata_tags";
inline constexpr std::string_view kMetadataObjects = "metadata_objects";
inline constexpr std::string_view kMetadataPets = "metadata_pets";

// Keys inside each album's map; photo_ids holds a list of photograph ids.
inline constexpr std::string_view kAlbumName = "name";
inline constexpr std::string_view kAlbumPhotoIds = "photo_ids";

// The maps the schema holds, in the order they are ensured; the two lists follow them.
inline constexpr std::array<std::string_view, 19> kMaps = {
    kOlderPhotos,    kPhotoCore,       kPhotoFavorite,   kPhotoFolder,      kPhotoPeople,
    kPhotoTags,      kPhotoCapturedAt, kPhotoAnalysis,   kPhotoAnalysisOcr, kPhotoAnalysisVision,
    kPhotoLocation,  kAlbums,          kRemovedPhotos,   kRemovedAlbums,    kMetadataFolders,
    kMetadataPeople, kMetadataTags,    kMetadataObjects, kMetadataPets};
// kMaps declares its size as 19, and std::array fills missing initializers with empty views, so
// adding a map there means raising that count as well.
inline constexpr std::array<std::string_view, 2> kLists = {kPhotoOrder, kAlbumOrder};

// Metadata index dimensions: the index map and the prefix of an entry's key.
struct Dimension {
  // Key of the index map inside the library map.
  std::string_view map;
  // Comes before the hash of the label; the library tests find Ann's entry under photos.person:
  // followed by the hash of Ann.
  std::string_view prefix;
};
// Each entry holds the label and the number of photographs carrying it as JSON text, such as
// {"label":"Ann","count":2}.
inline constexpr std::array<Dimension, 5> kDimensions = {{
    {kMetadataFolders, "photos.folder:"},
    {kMetadataPeople, "photos.person:"},
    {kMetadataTags, "photos.tag:"},
    {kMetadataObjects, "photos.object:"},
    {kMetadataPets, "photos.pet:"},
}};

}  // namespace quen::photos::keys
