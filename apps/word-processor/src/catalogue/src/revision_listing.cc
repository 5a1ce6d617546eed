#include "quen/wp/revision_listing.h"

#include <algorithm>
#include <iterator>

namespace quen::wp {
namespace {

// Appends `changes` to the listing's recent part, keeping only the last kShown.
void append(RevisionListing& listing, std::vector<automerge::ChangeInfo> changes) {
  listing.total += changes.size();
  auto& recent = listing.recent;
  if (changes.size() >= RevisionListing::kShown) {
    recent.assign(std::make_move_iterator(changes.end() - RevisionListing::kShown),
                  std::make_move_iterator(changes.end()));
    return;
  }
  const std::size_t overflow =
      std::max(recent.size() + changes.size(), RevisionListing::kShown) - RevisionListing::kShown;
  recent.erase(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(overflow));
  recent.insert(recent.end(), std::make_move_iterator(changes.begin()),
                std::make_move_iterator(changes.end()));
}

}  // namespace

RevisionListing list_revisions(const automerge::Document& doc) {
  RevisionListing listing;
  append(listing, doc.changes_since({}));
  return listing;
}

const RevisionListing& KeptRevisions::of(const automerge::Document& doc) {
  std::vector<automerge::ChangeHash> heads = doc.heads();
  if (heads_ && heads == *heads_) return listing_;
  // A head the document does not hold means it is another history: read it all.
  const bool grown = heads_ && std::ranges::all_of(*heads_, [&](const automerge::ChangeHash& h) {
                       return doc.has_change(h);
                     });
  if (grown) {
    append(listing_, doc.changes_since(*heads_));
  } else {
    listing_ = list_revisions(doc);
  }
  heads_ = std::move(heads);
  return listing_;
}

}  // namespace quen::wp
