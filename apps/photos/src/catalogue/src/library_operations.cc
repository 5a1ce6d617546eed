// The operations of the library, its analysis queue and the People collection.
#include "arguments.h"
#include "operation_support.h"
#include "operations.h"

namespace quen::photos::catalogue {
namespace {

using actions::ParamType;

// One description shared by import-directory and reindex-directory.
constexpr const char* kDirectoryDescription =
    "Recursively index a selected folder with bounded real-file reads; paths never enter "
    "collaboration and EXIF GPS is never uploaded";
constexpr const char* kDirectoryInput = "A local folder and EXIF-location choice";
constexpr const char* kDirectorySubject = "photos directory operation";
// One prompt shared by the batch operations whose ids need at least one entry.
constexpr const char* kBatchIdsPrompt = "non-empty JSON array of stable photograph resource ids";

// An optional boolean shared by both directory operations; retain_exif reads it.
ActionParam retain_exif_param() {
  return ActionParam::optional_param("retain_exif_location", ParamType::Boolean,
                                     "retain GPS read from imported files; defaults to true");
}

// "defaults to true": only an explicit false drops the location read from the files.
bool retain_exif(const ActionArgs& args) {
  return args.boolean("retain_exif_location").value_or(true);
}

// Every dimension has a required apply_ flag, so leaving a dimension unchanged must be stated
// explicitly. The value beside each flag is optional, and for folder and captured_at the prompts
// say that omitting it clears the value. People and tags also take a mode from set, add, remove or
// clear.
std::vector<ActionParam> metadata_batch_params() {
  auto boolean = [](std::string name, std::string prompt) {
    return ActionParam::required_param(std::move(name), ParamType::Boolean, std::move(prompt));
  };
  auto text = [](std::string name, std::string prompt) {
    return ActionParam::optional_text(std::move(name), std::move(prompt));
  };
  auto mode = [](std::string name) {
    return ActionParam::optional_text(std::move(name), "set, add, remove, or clear")
        .with_choices({"set", "add", "remove", "clear"});
  };
  auto number = [](std::string name, std::string prompt) {
    return ActionParam::optional_param(std::move(name), ParamType::Number, std::move(prompt));
  };
  // At least 1 and at most 256 unique ids.
  return {photo_ids_param(true, 1, kBatchIdsPrompt),
          boolean("apply_folder", "replace folder values"),
          text("folder", "new folder; omit to clear"),
          boolean("apply_people", "apply people operation"),
          text("people", "comma-separated people labels"),
          mode("people_mode"),
          boolean("apply_tags", "apply tag operation"),
          text("tags", "comma-separated tag labels"),
          mode("tags_mode"),
          boolean("apply_captured_at", "replace capture date/time"),
          text("captured_at", "new capture date/time; omit to clear"),
          boolean("apply_location", "replace or clear shared location"),
          number("latitude", "latitude from -90 to 90"),
          number("longitude", "longitude from -180 to 180"),
          text("place", "optional shared place label")};
}

// Gives one of three outcomes. If the flag is false or absent, the location is kept. If the flag
// is true but either coordinate is missing, it is cleared. If both coordinates are present, it is
// set, with the optional place and a user/shared provenance.
LocationChange location_change(const ActionArgs& args) {
  if (!args.boolean("apply_location").value_or(false))
    return LocationChange{LocationChange::Keep{}};
  auto latitude = args.number("latitude");
  auto longitude = args.number("longitude");
  // For example, apply_location true with only latitude 51.5 clears the location rather than
  // setting half of it.
  if (!latitude || !longitude) return LocationChange{LocationChange::Clear{}};
  return LocationChange{LocationChange::Set{PhotoLocation{
      *latitude, *longitude, optional_text(args, "place"), LocationProvenance{"user", "shared"}}}};
}

}  // namespace

// The library resource's operations. import, import-directory and reindex-directory are file
// commands. create-album, set-favorites and set-metadata-batch are reversible changes built from
// their arguments.
void add_library_operations(Resource& resource) {
  resource.with_action(device_command("open", "View photo library", PO{PO::ViewLibrary{}})
                           .with_description("Browse and manage photographs in Photos"));
  // The same operation as the editor's "open", published here under the name "import".
  resource.with_action(open_file_operation("import", "Import photograph"));
  resource.with_action(
      file_command(
          "import-directory", "Import photo folder",
          {ActionParam::optional_text(
               "path", "authorised local folder path; omit to use the system folder picker"),
           retain_exif_param()},
          kDirectoryInput, kDirectorySubject,
          [](const ActionArgs& args) {
            // An absent path stays absent; the description tells the user that the system folder
            // picker is used then.
            return PO{PO::ImportDirectory{optional_text(args, "path"), retain_exif(args)}};
          })
          .with_description(kDirectoryDescription));
  resource.with_action(
      file_command(
          "reindex-directory", "Reindex photo folder",
          {ActionParam::required_text("path", "explicit authorised local folder path"),
           retain_exif_param()},
          kDirectoryInput, kDirectorySubject,
          [](const ActionArgs& args) {
            // Unlike import-directory, the path is a required parameter and is passed as text
            // rather than as an optional.
            return PO{PO::ReindexDirectory{text_or_empty(args, "path"), retain_exif(args)}};
          })
          .with_description(kDirectoryDescription));
  resource.with_action(
      bound_change(
          "create-album", "Create album",
          {ActionParam::required_text("id", "stable album id, for example photos.album:holiday"),
           ActionParam::required_text("name", "visible album name"),
           photo_ids_param(false, 0, "JSON array of stable photo ids")},
          "Stable album id and visible name",
          [](const ActionArgs& args) {
            // photo_ids is optional here with a minimum of 0, so an album may be created with no
            // photographs.
            return PA{PA::SaveAlbum{text_or_empty(args, "id"), text_or_empty(args, "name"),
                                    photo_id_list(args), true}};
          },
          true)
          .with_description("Create an album and its initial photograph membership atomically"));
  resource.with_action(
      bound_change(
          "set-favorites", "Set favorites",
          {photo_ids_param(true, 1, kBatchIdsPrompt),
           ActionParam::required_param("favorite", ParamType::Boolean, "whether to mark favorite")},
          "Photograph ids and desired favorite state",
          [](const ActionArgs& args) {
            // A missing favorite value reads as false, even though the parameter is required.
            return PA{
                PA::SetFavorites{photo_id_list(args), args.boolean("favorite").value_or(false)}};
          },
          true)
          .with_description("Set the favorite marker for a bounded batch of selected photographs"));
  resource.with_action(
      bound_change(
          "set-metadata-batch", "Edit selected photo details", metadata_batch_params(),
          "Photograph ids and explicit metadata dimensions to replace",
          [](const ActionArgs& args) {
            // Each dimension is read on its own. A batch can therefore change tags while the
            // folder, people, date and location are given as kept.
            return PA{PA::SetMetadataBatch{photo_id_list(args), field_change(args, "folder"),
                                           label_change(args, "people"), label_change(args, "tags"),
                                           field_change(args, "captured_at"),
                                           location_change(args)}};
          },
          true)
          .with_description("Atomically change chosen metadata: labels can be set, added, "
                            "removed, or cleared without replacing unrelated values"));
}

// The analysis queue's operations are all device commands, so their contracts and tags come from
// command_profile. Analyze and retry run as background jobs, and so does resume. Pause is an
// idempotent job control, and open is a read-only view.
void add_library_analysis_operations(Resource& resource) {
  resource.with_action(device_command("open", "Open photo analysis", PO{PO::ViewLibraryAnalysis{}})
                           .with_description("Review local model availability, library coverage, "
                                             "progress, and failures"));
  resource.with_action(
      device_command("analyze-library", "Analyze unprocessed photographs", PO{PO::AnalyzeLibrary{}})
          .with_description("Use the verified local model on locally available photographs and "
                            "share only bounded searchable results"));
  resource.with_action(
      device_command("pause", "Pause photo analysis", PO{PO::PauseLibraryAnalysis{}})
          .with_description("Stop scheduling photographs after the current local item finishes"));
  resource.with_action(
      device_command("resume", "Resume photo analysis", PO{PO::ResumeLibraryAnalysis{}})
          .with_description("Continue the explicitly started queue on this device"));
  resource.with_action(
      device_command("retry-failures", "Retry failed photographs",
                     PO{PO::RetryLibraryAnalysisFailures{}})
          .with_description("Retry only photographs listed in the bounded local failure report"));
}

// The People operations. The four device commands take privacy-sensitive tags from
// command_profile, and only set-person-membership changes the library.
void add_people_operations(Resource& resource) {
  resource.with_action(
      device_command("open", "Open People", PO{PO::ViewPeople{}})
          .with_description("Review local suggestions and browse approved people"));
  resource.with_action(
      device_command("manage-recognition", "Manage local recognition model",
                     PO{PO::ManagePeopleRecognition{}})
          .with_description("Install or manage a signed local face-recognition model in Settings"));
  resource.with_action(
      device_command("enable-local-recognition", "Enable private People recognition",
                     PO{PO::EnablePeopleRecognition{}})
          .with_description("Allow signed local face recognition on this device; it does not scan "
                            "or share anything yet"));
  resource.with_action(
      device_command("scan-local-library", "Scan local library for faces",
                     PO{PO::AnalyzePeopleLibrary{}})
          .with_description("Use the opt-in signed local face model on a bounded local batch; "
                            "suggestions remain private until approved"));
  // photo_ids is required but may be empty, so a person's membership can be replaced with no
  // photographs.
  resource.with_action(
      bound_change(
          "set-person-membership", "Create or set person membership",
          {ActionParam::required_text("name", "approved person label"),
           photo_ids_param(true, 0, "JSON array of stable photo ids")},
          "An approved name and the complete JSON array of approved photos.photo:… ids",
          [](const ActionArgs& args) {
            // The list given is the person's complete membership, not an addition to it.
            return PA{PA::SetPersonMembership{text_or_empty(args, "name"), photo_id_list(args)}};
          },
          true)
          .with_description(
              "Create a shared person or replace one person's complete approved membership"));
}

}  // namespace quen::photos::catalogue
