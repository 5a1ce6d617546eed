/*
 * English texts for the photos catalogue, kept in one resource that is loaded into an i18n
 * manager. photos_texts builds the manager once, on first use, as a function-local static.
 * photos_text looks up a key in the catalogue locale and falls back to the key itself.
 * en_us_resource exposes the raw resource text.
 */
#include "quen/photos/localisation.h"

namespace quen::photos {
namespace {

constexpr std::string_view kEnUs = R"(photos-open = Open
photos-library = Library
photos-timeline = Timeline
photos-open-timeline = Open timeline
photos-open-timeline-month = Open month in timeline
photos-open-timeline-day = Open day in timeline
photos-timeline-description = Browse the shared library in chronological order.
photos-timeline-month-description = Jump to this recorded capture month in the timeline.
photos-timeline-day-description = Jump to this recorded capture day in the timeline.
photos-photographs = photographs
photos-library-empty-title = Your library is empty
photos-library-empty-body = Import a photograph to start a shared library.
photos-open-title = Open a photograph
photos-filter-images = Images
photos-rotate-left = Rotate left
photos-rotate-right = Rotate right
photos-crop = Crop to view
photos-reset = Reset
photos-copy = Copy
photos-share = Share
photos-save = Save
photos-more = More
photos-edited = edited
photos-copied = Copied to the clipboard
photos-copy-failed = Could not reach the clipboard
photos-share-copied = Shareable photo reference copied to the clipboard
photos-share-failed = No portable photograph reference is available
photos-saved = Saved to
photos-save-failed = Could not save
photos-open-failed = That file is not an image this app can read
photos-crop-noop = Zoom in first — cropping to the whole photograph would change nothing
photos-empty-title = No photograph open
photos-empty-body = Open an image to view and adjust it.
photos-loading-title = Waiting for photograph
photos-loading-body = The shared image is arriving.
photos-error-title = Could not load photograph
photos-error-body = Open another image to continue.
photos-app = Photos
photos-tools = Photo tools
photos-image = Photograph
photos-image-help = Scroll to zoom and drag to pan the photograph.
photos-shared-details = Shared details
photos-no-shared-context = No capture time or place has been shared
photos-description = Description
photos-captured = Captured
photos-place = Place
photos-people = People
photos-tags = Tags
photos-folder = Folder
)";

// Returned by value after the manager is initialised and the resource is added under the catalogue
// locale; the results of both calls are discarded.
i18n::I18nManager make_texts() {
  i18n::I18nManager manager;
  // Neither can fail for this fixed resource; the test of the resource holds it to that.
  (void)manager.init(std::string(kCatalogueLocale));
  (void)manager.add_resource(kCatalogueLocale, kEnUs);
  return manager;
}

}  // namespace

std::string_view en_us_resource() { return kEnUs; }

const i18n::I18nManager& photos_texts() {
  // Built once under C++ rules for local statics, including when first used from several threads,
  // then shared for the program's lifetime.
  static const i18n::I18nManager texts = make_texts();
  return texts;
}

std::string photos_text(std::string_view key) {
  auto text = photos_texts().lookup(kCatalogueLocale, key);
  // A missing key comes back unchanged: "photos-unknown" returns "photos-unknown". A gap therefore
  // shows the key rather than empty text.
  return text ? std::move(*text) : std::string(key);
}

}  // namespace quen::photos
