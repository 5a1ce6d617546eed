#pragma once

#include <memory>
#include <vector>

#include <automerge/automerge.h>

#include "quen/actions/resource.h"

namespace quen::photos {

// The photos catalogue of one committed document state, kept so that a library nobody changed
// is neither read nor built again: reading a large library costs far more than everything else
// the agent does between two instructions. Not thread-safe; one per reader.
class PhotosCatalogueCache {
 public:
  using Resources = std::shared_ptr<const std::vector<actions::Resource>>;

  // The resources of `doc`, built again only when its heads or the local model's readiness
  // changed since the last build, or while a transaction is open.
  Resources resources(const automerge::Document& doc, bool local_vision_ready);

 private:
  std::vector<automerge::ChangeHash> heads_;
  bool local_vision_ready_ = false;
  Resources kept_;
};

}  // namespace quen::photos
