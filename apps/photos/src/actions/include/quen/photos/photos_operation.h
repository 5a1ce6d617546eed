/*
 * Describes the commands of the Photos application's own window as plain values. PhotosOperation
 * holds one of 32 structs in a std::variant, most of them empty structs stamped out by
 * QUEN_PHOTOS_UNIT. kPhotosOperationNames gives the name of each alternative at the same position.
 * to_json, write_json and parse_operation carry an operation to and from JSON text. TimelineAnchor
 * is the optional starting point of ViewTimeline, either a month or a day.
 */
#pragma once

#include <array>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quen/base/error.h"
#include "quen/base/json.h"
#include "quen/photos/records.h"

namespace quen::photos {

// Where the timeline opens: a capture month ("2024-05") or day ("2024-05-06").
struct TimelineAnchor {
  struct Month {
    std::string month;
    friend bool operator==(const Month&, const Month&) = default;
  };
  struct Day {
    std::string day;
    friend bool operator==(const Day&, const Day&) = default;
  };
  // Always holds exactly one of Month or Day, and write_value and read_into carry it to and from
  // Json as a variant.
  std::variant<Month, Day> value;
  friend bool operator==(const TimelineAnchor&, const TimelineAnchor&) = default;
};

// A device-side command of the Photos application (views, pickers, imports, clipboard, local
// analysis jobs). The agent publishes and describes these; only the application's own window
// carries them out. The variant order is fixed: it is the variant index.
struct PhotosOperation {
// Declares an empty command whose only member is defaulted equality. The macro is undefined again
// after the last command, so its name stays local to this struct.
#define QUEN_PHOTOS_UNIT(Name)                                  \
  struct Name {                                                 \
    friend bool operator==(const Name&, const Name&) = default; \
  };
  QUEN_PHOTOS_UNIT(View)
  QUEN_PHOTOS_UNIT(ViewLibrary)
  struct ViewTimeline {
    // The anchor is optional, so ViewTimeline{} carries none; when one is present it is a Month or
    // a Day.
    std::optional<TimelineAnchor> anchor;
    friend bool operator==(const ViewTimeline&, const ViewTimeline&) = default;
  };
  QUEN_PHOTOS_UNIT(ViewPeople)
  QUEN_PHOTOS_UNIT(ManagePeopleRecognition)
  QUEN_PHOTOS_UNIT(EnablePeopleRecognition)
  QUEN_PHOTOS_UNIT(AnalyzePeopleLibrary)
  QUEN_PHOTOS_UNIT(ViewLibraryAnalysis)
  QUEN_PHOTOS_UNIT(AnalyzeLibrary)
  QUEN_PHOTOS_UNIT(PauseLibraryAnalysis)
  QUEN_PHOTOS_UNIT(ResumeLibraryAnalysis)
  QUEN_PHOTOS_UNIT(RetryLibraryAnalysisFailures)
  QUEN_PHOTOS_UNIT(ViewFavorites)
  QUEN_PHOTOS_UNIT(ViewAlbums)
  QUEN_PHOTOS_UNIT(ViewPlaces)
  struct ViewPlace {
    std::string place_key;
    friend bool operator==(const ViewPlace&, const ViewPlace&) = default;
  };
  struct ViewAlbum {
    std::string album_id;
    friend bool operator==(const ViewAlbum&, const ViewAlbum&) = default;
  };
  struct ViewFolder {
    std::string folder;
    friend bool operator==(const ViewFolder&, const ViewFolder&) = default;
  };
  struct ViewPerson {
    std::string person;
    friend bool operator==(const ViewPerson&, const ViewPerson&) = default;
  };
  struct ViewTag {
    std::string tag;
    friend bool operator==(const ViewTag&, const ViewTag&) = default;
  };
  struct ViewObject {
    std::string object;
    friend bool operator==(const ViewObject&, const ViewObject&) = default;
  };
  struct ViewPet {
    std::string pet;
    friend bool operator==(const ViewPet&, const ViewPet&) = default;
  };
  // Open and Save take an optional path. ImportDirectory and ReindexDirectory also carry
  // retain_exif_location, which defaults to false.
  struct Open {
    std::optional<std::string> path;
    friend bool operator==(const Open&, const Open&) = default;
  };
  struct ImportDirectory {
    std::optional<std::string> path;
    bool retain_exif_location = false;
    friend bool operator==(const ImportDirectory&, const ImportDirectory&) = default;
  };
  struct ImportCameraMedia {
    std::string media_id;
    std::string name;
    friend bool operator==(const ImportCameraMedia&, const ImportCameraMedia&) = default;
  };
  struct ReindexDirectory {
    std::string path;
    bool retain_exif_location = false;
    friend bool operator==(const ReindexDirectory&, const ReindexDirectory&) = default;
  };
  QUEN_PHOTOS_UNIT(Copy)
  struct ShareReference {
    std::string resource_id;
    friend bool operator==(const ShareReference&, const ShareReference&) = default;
  };
  struct ExportEditedContent {
    std::string resource_id;
    std::string source_content;
    Edits edits;
    friend bool operator==(const ExportEditedContent&, const ExportEditedContent&) = default;
  };
  struct Save {
    std::optional<std::string> path;
    friend bool operator==(const Save&, const Save&) = default;
  };
  struct AnalyzeText {
    std::string resource_id;
    std::string language;
    friend bool operator==(const AnalyzeText&, const AnalyzeText&) = default;
  };
  struct AnalyzeImage {
    std::string resource_id;
    friend bool operator==(const AnalyzeImage&, const AnalyzeImage&) = default;
  };
#undef QUEN_PHOTOS_UNIT

  using Variant =
      std::variant<View, ViewLibrary, ViewTimeline, ViewPeople, ManagePeopleRecognition,
                   EnablePeopleRecognition, AnalyzePeopleLibrary, ViewLibraryAnalysis,
                   AnalyzeLibrary, PauseLibraryAnalysis, ResumeLibraryAnalysis,
                   RetryLibraryAnalysisFailures, ViewFavorites, ViewAlbums, ViewPlaces, ViewPlace,
                   ViewAlbum, ViewFolder, ViewPerson, ViewTag, ViewObject, ViewPet, Open,
                   ImportDirectory, ImportCameraMedia, ReindexDirectory, Copy, ShareReference,
                   ExportEditedContent, Save, AnalyzeText, AnalyzeImage>;
  // Default-constructs to View, the first alternative. index() gives the position that Variant
  // shares with kPhotosOperationNames.
  Variant value;

  // A converting constructor from any single alternative, constrained like PhotosAction's, so a
  // value such as PhotosOperation::ViewAlbum{id} can be passed directly.
  template <typename V>
  requires std::constructible_from<Variant, V> PhotosOperation(V v) : value(std::move(v)) {}
  PhotosOperation() = default;

  std::string_view name() const;
  friend bool operator==(const PhotosOperation&, const PhotosOperation&) = default;
};

// Holds one name per alternative in the order of Variant, 32 names for 32 alternatives, so the
// entry at position i names alternative i. A new command therefore needs its name added at the
// same position.
inline constexpr std::array<std::string_view, 32> kPhotosOperationNames = {
    "View",
    "ViewLibrary",
    "ViewTimeline",
    "ViewPeople",
    "ManagePeopleRecognition",
    "EnablePeopleRecognition",
    "AnalyzePeopleLibrary",
    "ViewLibraryAnalysis",
    "AnalyzeLibrary",
    "PauseLibraryAnalysis",
    "ResumeLibraryAnalysis",
    "RetryLibraryAnalysisFailures",
    "ViewFavorites",
    "ViewAlbums",
    "ViewPlaces",
    "ViewPlace",
    "ViewAlbum",
    "ViewFolder",
    "ViewPerson",
    "ViewTag",
    "ViewObject",
    "ViewPet",
    "Open",
    "ImportDirectory",
    "ImportCameraMedia",
    "ReindexDirectory",
    "Copy",
    "ShareReference",
    "ExportEditedContent",
    "Save",
    "AnalyzeText",
    "AnalyzeImage"};

// Matches the kind that encode(const PhotosOperation&) in encoding.h reports, and is distinct from
// the "photos.action" kind used for library actions.
inline constexpr std::string_view kOperationKind = "photos.operation";

// A unit variant is its bare name; a variant with fields is {"Name": {fields in order}}.
Json to_json(const PhotosOperation& operation);
std::string write_json(const PhotosOperation& operation);
// Returns the operation or an error value rather than throwing. Status and Result come from
// quen/base/error.h.
Result<PhotosOperation> parse_operation(std::string_view text);

Json write_value(const TimelineAnchor& anchor);
Status read_into(const Json& value, TimelineAnchor& out);

}  // namespace quen::photos
