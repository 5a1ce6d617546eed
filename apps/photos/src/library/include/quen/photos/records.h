#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The records of the shared photo library. Member order is the order of the JSON text (and of
// the array form readers also take); every member is always written, an absent optional as null.
namespace quen::photos {

// The image of a photograph. `path` is the local file it was opened from (empty when it came
// from shared content); `content` names the immutable content object holding the bytes.
struct OpenImage {
  std::string path;
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::string> content;
  friend bool operator==(const OpenImage&, const OpenImage&) = default;
};

// Who produced an analysis result and from which image.
struct AnalysisProvenance {
  std::string source;  // "local-ocr", "local-vision", "local-description" or "user"
  std::string engine;
  std::string model_id;
  std::string model_revision;
  std::string language;
  std::string content;  // content id of the analysed image, or empty
  std::string scope;    // "shared"
  friend bool operator==(const AnalysisProvenance&, const AnalysisProvenance&) = default;
};

struct ImageAnalysis {
  std::string ocr_text;
  std::string description;
  std::vector<std::string> objects;
  std::vector<std::string> pets;
  std::vector<std::string> people;
  AnalysisProvenance provenance;
  std::optional<AnalysisProvenance> ocr_provenance;
  std::optional<AnalysisProvenance> vision_provenance;
  friend bool operator==(const ImageAnalysis&, const ImageAnalysis&) = default;
};

// The OCR half of an analysis, stored on its own so that a new OCR run replaces only it.
struct OcrAnalysisComponent {
  std::string text;
  AnalysisProvenance provenance;
  friend bool operator==(const OcrAnalysisComponent&, const OcrAnalysisComponent&) = default;
};

// The vision half of an analysis, stored on its own.
struct VisionAnalysisComponent {
  std::string description;
  std::vector<std::string> objects;
  std::vector<std::string> pets;
  AnalysisProvenance provenance;
  friend bool operator==(const VisionAnalysisComponent&, const VisionAnalysisComponent&) = default;
};

struct LocationProvenance {
  std::string source;  // "user", "map", "exif" or "device"
  std::string scope;   // "shared"
  friend bool operator==(const LocationProvenance&, const LocationProvenance&) = default;
};

struct PhotoLocation {
  double latitude = 0;   // WGS-84 degrees
  double longitude = 0;  // WGS-84 degrees
  std::optional<std::string> label;
  LocationProvenance provenance;
  friend bool operator==(const PhotoLocation&, const PhotoLocation&) = default;
};

struct LibraryPhoto {
  std::string id;
  OpenImage image;
  bool favorite = false;
  std::optional<std::string> folder;
  std::vector<std::string> people;
  std::vector<std::string> tags;
  std::optional<std::string> captured_at;  // canonical ISO 8601
  std::optional<PhotoLocation> location;
  std::optional<ImageAnalysis> analysis;
  friend bool operator==(const LibraryPhoto&, const LibraryPhoto&) = default;
};

struct Album {
  std::string id;  // "photos.album:{short name}"
  std::string name;
  std::vector<std::string> photo_ids;
  friend bool operator==(const Album&, const Album&) = default;
};

struct PhotoLibrary {
  std::vector<LibraryPhoto> photos;
  std::vector<Album> albums;
  friend bool operator==(const PhotoLibrary&, const PhotoLibrary&) = default;

  const LibraryPhoto* find_photo(std::string_view id) const;
  LibraryPhoto* find_photo(std::string_view id);
  const Album* find_album(std::string_view id) const;
  Album* find_album(std::string_view id);
};

// One distinct label of a metadata dimension and how many photographs carry it.
struct MetadataIndexEntry {
  std::string label;
  std::uint64_t count = 0;
  friend bool operator==(const MetadataIndexEntry&, const MetadataIndexEntry&) = default;
};

// A rectangle in coordinates normalised to the image (0 to 1).
struct Rect01 {
  double x = 0;
  double y = 0;
  double w = 1;
  double h = 1;
  friend bool operator==(const Rect01&, const Rect01&) = default;
};

// The non-destructive view edit of the open image; not part of the library.
struct Edits {
  Rect01 crop;                       // the whole image is 0, 0, 1, 1
  std::uint8_t rotate_quarters = 0;  // clockwise quarter turns, 0 to 3
  friend bool operator==(const Edits&, const Edits&) = default;
};

inline constexpr std::string_view kPhotoIdPrefix = "photos.photo:";
inline constexpr std::string_view kPathPhotoIdPrefix = "photos.photo:path:";

// "photos.photo:{content}" for an image with content, else "photos.photo:path:{path}".
std::string photo_id_for_image(const OpenImage& image);

// A new photograph of an image: not a favorite, no folder, labels, time, location or analysis.
LibraryPhoto new_photo(const OpenImage& image);

}  // namespace quen::photos
