// The operations of one photograph of the library and of its shared analysis.
#include <fmt/format.h>

#include "arguments.h"
#include "operation_support.h"
#include "operations.h"
#include "quen/photos/catalogue.h"
#include "quen/photos/catalogue_keys.h"

namespace quen::photos::catalogue {
namespace {

using actions::ParamType;

// Offered either way; without a ready model it says why and is marked unavailable.
ActionSpec with_local_vision(ActionSpec spec, std::string description, bool ready) {
  // With a ready model the caller's description is used as given.
  if (ready) return std::move(spec).with_description(std::move(description));
  // Without one the caller's description is dropped: it reads "Unavailable: " plus the shared
  // message, and the availability carries the reason code and the same message as its detail.
  return std::move(spec)
      .with_description(fmt::format("Unavailable: {}", kLocalVisionMessage))
      .with_availability(actions::Availability::unavailable(std::string(kLocalVisionUnavailable),
                                                            std::string(kLocalVisionMessage)));
}

}  // namespace

void add_photo_operations(Resource& resource, const LibraryPhoto& photo, bool local_vision_ready) {
  // The lambdas below capture this copy of the id by value, so the bound records do not refer back
  // to the photograph.
  const std::string id = photo.id;
  if (photo.location) {
    // The map view receives the place key built from the rounded coordinates, not the coordinates
    // themselves.
    resource.with_action(
        device_command("view-place", "View on map", PO{PO::ViewPlace{place_key(*photo.location)}})
            .with_description(
                "Open the local Places view without sending this coordinate anywhere"));
  }
  resource.with_action(library_change("open", "Open photograph", PA{PA::SelectPhoto{id}}));
  // Label and payload both come from the favorite flag at build time: a favorite binds SetFavorite
  // false, any other photograph binds true.
  resource.with_action(library_change("favorite", photo.favorite ? "Remove favorite" : "Favorite",
                                      PA{PA::SetFavorite{id, !photo.favorite}}));
  resource.with_action(
      device_command("share-reference", "Share photograph reference", PO{PO::ShareReference{id}})
          .with_description(
              "Copy this library photograph's portable resource reference to the local clipboard"));
  resource.with_action(
      bound_change(
          "set-metadata", "Set photo metadata",
          {ActionParam::optional_text("folder", "shared folder label"),
           ActionParam::optional_text("people", "comma-separated people"),
           ActionParam::optional_text("tags", "comma-separated tags"),
           ActionParam::optional_text("captured_at", "capture date or time")},
          "Folder, people, tags, and capture date",
          [id](const ActionArgs& args) {
            // Blank folder or capture texts bind as null, and people and tags are split at commas
            // into label lists.
            return PA{PA::SetMetadata{id, optional_text(args, "folder"), label_list(args, "people"),
                                      label_list(args, "tags"),
                                      optional_text(args, "captured_at")}};
          },
          true)
          .with_description(
              "Replace this photograph's shared folder, people, tags, and capture date"));
  resource.with_action(
      bound_change(
          "set-location", "Set shared location",
          {ActionParam::required_param("latitude", ParamType::Number, "latitude from -90 to 90"),
           ActionParam::required_param("longitude", ParamType::Number,
                                       "longitude from -180 to 180"),
           ActionParam::optional_text("label", "optional shared place label"),
           ActionParam::optional_text("source", "user, exif, or device; defaults to user")},
          "Explicit WGS-84 coordinates and optional place label",
          [id](const ActionArgs& args) {
            // Latitude and longitude are required, so the framework refuses their absence before
            // this binder runs. The source defaults to "user", and the scope is always "shared".
            return PA{PA::SetPhotoLocation{
                id,
                PhotoLocation{
                    args.number("latitude").value_or(0), args.number("longitude").value_or(0),
                    optional_text(args, "label"),
                    LocationProvenance{optional_text(args, "source").value_or("user"), "shared"}}}};
          },
          true)
          .with_description("Explicitly share a compact location. Photos never uploads it for "
                            "geocoding or map tiles."));
  // Clearing is offered only when a location is already stored.
  if (photo.location) {
    resource.with_action(
        destructive_change("clear-location", "Remove shared location",
                           PA{PA::ClearPhotoLocation{id}})
            .with_description("Remove the explicit shared location from this photograph; no files "
                              "or pixels are changed"));
  }
  // Text recognition on the photograph always asks for the "eng" language.
  resource.with_action(
      device_command("recognize-text", "Recognize text locally", PO{PO::AnalyzeText{id, "eng"}})
          .with_description("Run local OCR and explicitly share only bounded text and provenance"));
  resource.with_action(with_local_vision(
      device_command("analyze-image", "Analyze image locally", PO{PO::AnalyzeImage{id}}),
      "Use the signed local model to describe this image, extract generic labels and recognize "
      "text; explicitly share only the bounded result",
      local_vision_ready));
  // Removal is offered only when an analysis exists; it stores no analysis at all.
  if (photo.analysis) {
    resource.with_action(destructive_change("remove-analysis", "Remove shared analysis",
                                            PA{PA::SetImageAnalysis{id, std::nullopt}}));
  }
  resource.with_action(
      destructive_change("remove", "Remove from library", PA{PA::RemovePhoto{id}}));
}

ActionSpec ocr_refresh(const std::string& photo_id, const std::string& language) {
  // An empty language falls back to "eng", matching the photograph's own recognize-text.
  return device_command("refresh", "Recognize text again locally",
                        PO{PO::AnalyzeText{photo_id, language.empty() ? "eng" : language}})
      .with_description(
          "Replace only the shared OCR component after a bounded local recognition job");
}

ActionSpec vision_refresh(const std::string& photo_id, bool local_vision_ready) {
  // It shares the photograph's analyze-image availability rule, so both turn unavailable together.
  return with_local_vision(
      device_command("refresh", "Analyze image again locally", PO{PO::AnalyzeImage{photo_id}}),
      "Replace only the shared description and recognized-object components after a signed local "
      "analysis job",
      local_vision_ready);
}

ActionSpec analysis_remove(const std::string& photo_id) {
  // It binds the same record as the photograph's remove-analysis: the whole analysis is set to
  // none.
  return destructive_change("remove", "Remove all shared analysis",
                            PA{PA::SetImageAnalysis{photo_id, std::nullopt}})
      .with_description(
          "Remove recognized text, description, object and pet labels, and their "
          "provenance without changing the photograph");
}

}  // namespace quen::photos::catalogue
