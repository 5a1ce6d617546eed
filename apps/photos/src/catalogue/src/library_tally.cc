#include "quen/photos/library_tally.h"

#include "quen/photos/catalogue_keys.h"

namespace quen::photos {
namespace {

// Adds `sign` to the count of `key`; a count that falls to zero leaves the map.
void bump(LibraryTally::Counts& counts, std::string_view key, int sign) {
  auto at = counts.find(key);
  if (sign > 0) {
    if (at == counts.end()) at = counts.emplace(std::string(key), 0).first;
    ++at->second;
  } else if (at != counts.end() && --at->second == 0) {
    counts.erase(at);
  }
}

// Each label once per photograph, however often the photograph repeats it.
void bump_distinct(LibraryTally::Counts& counts, const std::vector<std::string>& labels, int sign) {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    bool repeated = false;
    for (std::size_t j = 0; j < i && !repeated; ++j) repeated = labels[j] == labels[i];
    if (!repeated) bump(counts, labels[i], sign);
  }
}

void bump(std::uint64_t& count, int sign) { count += static_cast<std::uint64_t>(sign); }

}  // namespace

LibraryTally LibraryTally::of(const PhotoLibrary& library) {
  LibraryTally tally;
  for (const auto& photo : library.photos) tally.add(photo);
  // Counted in library order, a place's name is its first photograph's.
  tally.exact_ = true;
  return tally;
}

void LibraryTally::count(const LibraryPhoto& photo, int sign) {
  bump(photos_, sign);
  if (photo.favorite) bump(favorites_, sign);
  if (photo.location) {
    bump(located_, sign);
    auto key = place_key(*photo.location);
    auto at = places_.find(key);
    if (sign > 0 && at == places_.end()) {
      at = places_.emplace(std::move(key), Place{place_label(*photo.location)}).first;
    }
    if (at != places_.end()) {
      Place& place = at->second;
      bump(place.count, sign);
      if (!photo.location->label) bump(place.unlabelled, sign);
      if (photo.location->label && photo.location->label->empty()) bump(place.empty_label, sign);
      if (place.count == 0) {
        places_.erase(at);
      } else if (place.unlabelled != 0 && place.empty_label != 0) {
        // Which of the two names the place depends on which photograph comes first.
        exact_ = false;
      } else if (place.unlabelled == place.count) {
        place.label = place_label(PhotoLocation{});
      } else if (place.empty_label == place.count) {
        place.label.clear();
      }
    }
  }
  if (photo.captured_at && capture_keys(*photo.captured_at)) {
    const std::string_view day = std::string_view(*photo.captured_at).substr(0, 10);
    bump(days_, day, sign);
    bump(months_, day.substr(0, 7), sign);
  }
  if (photo.folder) bump(labels_[Folders], *photo.folder, sign);
  bump_distinct(labels_[People], photo.people, sign);
  bump_distinct(labels_[Tags], photo.tags, sign);
  if (photo.analysis) {
    bump_distinct(labels_[Objects], photo.analysis->objects, sign);
    bump_distinct(labels_[Pets], photo.analysis->pets, sign);
  }
}

}  // namespace quen::photos
