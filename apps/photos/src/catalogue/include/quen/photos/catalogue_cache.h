#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <automerge/automerge.h>

#include "quen/actions/resource.h"
#include "quen/photos/kept_library.h"
#include "quen/photos/library_tally.h"

namespace quen::photos {

// What changed in a document since it stood at `since`, as its change report says.
struct ReportedChanges {
  std::span<const automerge::ChangeHash> since;
  const automerge::ChangeReport& report;
};

// The photos catalogue of one committed document state, kept so that a library nobody changed
// is neither read nor built again, and the library it was built from, kept so that after a
// change only what the change report names is read again: reading a large library whole costs
// far more than everything else the agent does between two instructions. Not thread-safe; one
// per reader.
class PhotosCatalogueCache {
 public:
  using Resources = std::shared_ptr<const std::vector<actions::Resource>>;

  // How the last catalogue was come by.
  enum class Source { Kept, Followed, ReadWhole, Uncommitted };

  // The resources of `doc`, built again only when its heads or the local model's readiness
  // changed since the last build, or while a transaction is open (then nothing is kept). The
  // library is followed from `changes` when they start where the kept library was read, and
  // read whole otherwise.
  Resources resources(const automerge::Document& doc, bool local_vision_ready,
                      const ReportedChanges* changes = nullptr);

  Source last_source() const { return last_source_; }

 private:
  std::vector<automerge::ChangeHash> heads_;
  bool local_vision_ready_ = false;
  // Lent as Resources; built anew from the last one's parts while nobody else holds it.
  std::shared_ptr<std::vector<actions::Resource>> kept_;
  std::optional<KeptLibrary> library_;
  // The counts of library_, followed with it.
  std::optional<LibraryTally> tally_;
  Source last_source_ = Source::ReadWhole;
};

}  // namespace quen::photos
