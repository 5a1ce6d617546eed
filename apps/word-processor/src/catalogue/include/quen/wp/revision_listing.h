#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <automerge/automerge.h>

namespace quen::wp {

// The part of a document's history the catalogue shows: how many changes the document holds
// and the most recent of them, in the document's own order of changes.
struct RevisionListing {
  static constexpr std::size_t kShown = 64;
  std::size_t total = 0;
  std::vector<automerge::ChangeInfo> recent;  // the last min(total, kShown) changes
};

// The listing read from every change of `doc`.
RevisionListing list_revisions(const automerge::Document& doc);

// A listing kept from look to look: a history only grows, so only the changes since the last
// look are read. A change that arrives is appended to the document's order of changes, so the
// new changes follow the ones already listed. A document replaced by one loaded whole may order
// its history differently: whoever replaces it calls forget().
class KeptRevisions {
 public:
  const RevisionListing& of(const automerge::Document& doc);
  // The next look reads the whole history.
  void forget() { heads_.reset(); }

 private:
  std::optional<std::vector<automerge::ChangeHash>> heads_;
  RevisionListing listing_;
};

}  // namespace quen::wp
