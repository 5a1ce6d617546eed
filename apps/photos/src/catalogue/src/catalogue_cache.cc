#include "quen/photos/catalogue_cache.h"

#include "quen/photos/catalogue.h"

namespace quen::photos {

PhotosCatalogueCache::Resources PhotosCatalogueCache::resources(const automerge::Document& doc,
                                                                bool local_vision_ready) {
  // The heads name the committed state exactly; an open transaction may hold anything, so its
  // state is built every time and never kept.
  const bool committed = doc.pending_ops() == 0;
  if (kept_ && committed && local_vision_ready == local_vision_ready_) {
    if (doc.heads() == heads_) return kept_;
  }
  auto built = std::make_shared<const std::vector<actions::Resource>>(
      build_photos_resources(doc, local_vision_ready));
  if (committed) {
    heads_ = doc.heads();
    local_vision_ready_ = local_vision_ready;
    kept_ = built;
  }
  return built;
}

}  // namespace quen::photos
