#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/actions/registry.h"
#include "quen/actions/resource.h"
#include "quen/photos/library_tally.h"
#include "quen/photos/records.h"

// What the photo library publishes: the open photograph (when one is open) and the library with
// its collections, timeline, photographs and label dimensions, each carrying its operations.
namespace quen::photos {

// The code and message of the analysis operations when no local image-analysis model is ready.
inline constexpr std::string_view kLocalVisionUnavailable = "local_vision_unavailable";
inline constexpr std::string_view kLocalVisionMessage =
    "No verified local image-analysis model is ready. Install and start one in Settings.";

// What the catalogue is built from.
struct PhotosCatalogueInput {
  const PhotoLibrary* library = nullptr;
  // The library's counts when the caller keeps them; counted from the library otherwise.
  const LibraryTally* tally = nullptr;
  // Whether the library lists a photograph of this id, when the caller keeps an index of them;
  // otherwise the library is searched.
  std::function<bool(std::string_view)> holds_photo;
  // A previous catalogue nobody else holds: its label resources whose counts did not change are
  // moved into the new one instead of being built again.
  std::vector<actions::Resource>* reusable = nullptr;
  std::optional<OpenImage> image;
  Edits edits;
  // Whether a verified local image-analysis model is ready on this device.
  bool local_vision_ready = false;
};

// The top-level resources: the open image's first when an image is open, then the library.
std::vector<actions::Resource> build_photos_resources(const PhotosCatalogueInput& input);

// The same for a photos document, with the local model's readiness decided now from the provider
// configuration.
std::vector<actions::Resource> build_photos_resources(const automerge::Document& doc);
// The same with the local model's readiness given.
std::vector<actions::Resource> build_photos_resources(const automerge::Document& doc,
                                                      bool local_vision_ready);

// Whether the provider configuration names a verified local image-analysis model that is ready.
bool local_vision_ready_now();

// The photo library's registry for the agent: its resources and the "photos.action" decoder.
actions::ActionRegistry photos_catalogue_registry(const automerge::Document& doc);

}  // namespace quen::photos
