#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "quen/photos/records.h"

namespace quen::photos {

// What the photos catalogue counts across the whole library: favourites, places, capture days
// and months, and the photographs carrying each label of the five dimensions. Kept up to date
// photograph by photograph, so that after a change only the photographs it touched are counted
// again.
class LibraryTally {
 public:
  using Counts = std::map<std::string, std::uint64_t, std::less<>>;
  struct Place {
    std::string label;
    std::uint64_t count = 0;
    // Of these, the photographs whose location has no label and an empty one: both share the
    // key, and the first photograph in library order names the place.
    std::uint64_t unlabelled = 0, empty_label = 0;
  };
  // The dimensions in the order the catalogue lists them.
  enum Dimension : std::size_t { Folders, People, Tags, Objects, Pets, kDimensions };

  static LibraryTally of(const PhotoLibrary& library);

  void add(const LibraryPhoto& photo) { count(photo, +1); }
  void remove(const LibraryPhoto& photo) { count(photo, -1); }

  // False when some count depends on the photographs' order, which adding and removing cannot
  // tell: the tally must be made again from the library.
  bool exact() const { return exact_; }

  std::uint64_t photos() const { return photos_; }
  std::uint64_t favorites() const { return favorites_; }
  std::uint64_t located() const { return located_; }
  // By place key, in key order.
  const std::map<std::string, Place, std::less<>>& places() const { return places_; }
  const Counts& months() const { return months_; }
  const Counts& days() const { return days_; }
  const Counts& labels(Dimension dimension) const { return labels_[dimension]; }

 private:
  void count(const LibraryPhoto& photo, int sign);

  std::uint64_t photos_ = 0, favorites_ = 0, located_ = 0;
  std::map<std::string, Place, std::less<>> places_;
  Counts months_, days_;
  std::array<Counts, kDimensions> labels_;
  bool exact_ = true;
};

}  // namespace quen::photos
