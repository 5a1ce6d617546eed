// The operations of the photograph open in the editor.
#include "arguments.h"
#include "operation_support.h"
#include "operations.h"
#include "quen/photos/crop.h"

namespace quen::photos::catalogue {
namespace {

std::vector<ActionParam> path_params() {
  return {ActionParam::optional_text("path", "Direct filesystem path")};
}
constexpr const char* kPathInput =
    "path (omit to use the system file picker or suggested save path)";
constexpr const char* kFileSubject = "photos file operation";

// Carries the complete target crop and rotation, not a change to them, so each action holds the
// state computed when the catalogue was built.
PhotosAction set_edits(const Edits& edits) {
  return PA{PA::SetEdits{edits.crop, edits.rotate_quarters}};
}

Edits rotated(Edits edits, int quarters) {
  // Quarter turns wrap modulo 4, so adding 3 turns left. For example, 0+3 gives 3, and 3+1 wraps
  // to 0.
  edits.rotate_quarters = static_cast<std::uint8_t>((edits.rotate_quarters + quarters) % 4);
  return edits;
}

}  // namespace

// Also the library's "import".
ActionSpec open_file_operation(std::string name, std::string label) {
  // An omitted path is passed on as absent.
  return file_command(
      std::move(name), std::move(label), path_params(), kPathInput, kFileSubject,
      [](const ActionArgs& args) { return PO{PO::Open{optional_text(args, "path")}}; });
}

void add_image_operations(Resource& resource, const OpenImage& image, const Edits& edits) {
  // Copied up front so that share-reference and export-edited-content carry this resource's id.
  const std::string id = resource.id;
  resource.with_action(device_command("view", "View photograph", PO{PO::View{}})
                           .with_description("Bring this photograph into view"));
  resource.with_action(
      library_change("rotate-right", "Rotate right", set_edits(rotated(edits, 1)), true)
          .with_description("Turn the photograph a quarter turn clockwise"));
  resource.with_action(
      library_change("rotate-left", "Rotate left", set_edits(rotated(edits, 3)), true)
          .with_description("Turn the photograph a quarter turn anticlockwise"));
  Json region_schema = Json::object();
  region_schema["type"] = "string";
  // Four comma-separated numbers, each 0, 1 or a decimal between them, with optional spaces.
  // "0.25, 0.25,0.5,0.5" passes; "1.5,0,1,1", ".5,0,1,1" and "0.5" do not.
  region_schema["pattern"] =
      "^[[:space:]]*(0(\\.[0-9]+)?|1(\\.0+)?)[[:space:]]*,[[:space:]]*(0(\\.[0-9]+)?|1(\\.0+)?)"
      "[[:space:]]*,[[:space:]]*(0(\\.[0-9]+)?|1(\\.0+)?)[[:space:]]*,[[:space:]]*(0(\\.[0-9]+)?"
      "|1(\\.0+)?)[[:space:]]*$";
  resource.with_action(
      bound_change(
          "crop", "Crop to a region",
          {ActionParam::required_text("region",
                                      "normalized x,y,width,height values between 0 and 1")
               .with_schema(std::move(region_schema))},
          "0.25,0.25,0.5,0.5",
          [edits](const ActionArgs& args) {
            return set_edits(compose_crop(edits, region_argument(args)));
          },
          true)
          .with_description("Keep a region of what is currently shown, in normalized coordinates"));
  resource.with_action(open_file_operation("open", "Open another photograph"));
  resource.with_action(device_command("copy", "Copy photograph", PO{PO::Copy{}}));
  resource.with_action(
      device_command("share-reference", "Share photograph reference", PO{PO::ShareReference{id}}));
  // Export is offered only when the image has content, and that content is copied into the
  // payload.
  if (image.content) {
    // Takes the export contract from command_profile and replaces its result kind with a content
    // resource.
    auto contract = command_profile(PO{PO::ExportEditedContent{}}).contract;
    contract.result = actions::ResultKind::resource("quen.content");
    resource.with_action(device_command("export-edited-content", "Produce edited image content",
                                        PO{PO::ExportEditedContent{id, *image.content, edits}})
                             .with_contract(std::move(contract))
                             .with_description("Render this photograph's current crop and "
                                               "rotation into immutable PNG content"));
  }
  resource.with_action(file_command(
      "save", "Save edited photograph", path_params(), kPathInput, kFileSubject,
      [](const ActionArgs& args) { return PO{PO::Save{optional_text(args, "path")}}; }));
  // Reset appears only when there is a crop, or a rotation that is not a whole number of turns.
  if (!is_identity(edits)) {
    resource.with_action(
        library_change("reset", "Reset edits", set_edits(Edits{}), true)
            .with_description("Discard the crop and rotation, returning to the original"));
  }
}

}  // namespace quen::photos::catalogue
