/*
 * Serves the photos catalogue of a committed document state from the last build while neither the
 * heads nor the model's readiness changed. Otherwise it builds again from a library kept across
 * calls, following it through the change report when that report starts at the last build's heads,
 * and reading it whole otherwise.
 */
#include "quen/photos/catalogue_cache.h"

#include <algorithm>

#include "quen/photos/catalogue.h"
#include "quen/photos/open_image.h"

namespace quen::photos {

PhotosCatalogueCache::Resources PhotosCatalogueCache::resources(const automerge::Document& doc,
                                                                bool local_vision_ready,
                                                                const ReportedChanges* changes) {
  // The heads name the committed state exactly; an open transaction may hold anything, so its
  // state is built every time and never kept.
  if (doc.pending_ops() != 0) {
    last_source_ = Source::Uncommitted;
    return std::make_shared<const std::vector<actions::Resource>>(
        build_photos_resources(doc, local_vision_ready));
  }
  auto heads = doc.heads();
  if (kept_ && heads == heads_ && local_vision_ready == local_vision_ready_) {
    last_source_ = Source::Kept;
    return kept_;
  }
  if (library_ && heads != heads_) {
    // The report must start exactly at the heads of the last build; starting anywhere else,
    // following it would apply some change twice or miss one.
    const bool reported = changes && std::ranges::equal(changes->since, heads_);
    auto recount = [this](const LibraryPhoto& photo, bool joins) {
      joins ? tally_->add(photo) : tally_->remove(photo);
    };
    if (!reported || !library_->follow(doc, changes->report, recount)) library_.reset();
  }
  last_source_ = library_ ? Source::Followed : Source::ReadWhole;
  if (!library_) library_ = KeptLibrary::read(doc);
  // A followed library has its tally recounted from scratch whenever adding and removing cannot
  // keep the tally exact.
  if (last_source_ == Source::ReadWhole || !tally_->exact()) {
    tally_ = LibraryTally::of(library_->library());
  }

  PhotosCatalogueInput input;
  input.library = &library_->library();
  input.tally = &*tally_;
  input.holds_photo = [this](std::string_view id) { return library_->holds_photo(id); };
  input.image = read_open_image(doc);
  if (input.image) input.edits = read_edits(doc);
  input.local_vision_ready = local_vision_ready;
  // A use count of one means no caller still holds the last vector, so the build may take its
  // parts.
  if (kept_ && kept_.use_count() == 1) input.reusable = kept_.get();
  kept_ = std::make_shared<std::vector<actions::Resource>>(build_photos_resources(input));
  heads_ = std::move(heads);
  local_vision_ready_ = local_vision_ready;
  return kept_;
}

}  // namespace quen::photos
