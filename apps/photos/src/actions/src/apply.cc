/*
 * Holds the helpers shared by the per-action apply functions: finding a photo, checking that ids
 * are in the library, and testing or removing a label. apply_action sends each action to the apply
 * overload for its variant.
 */
#include "quen/photos/apply.h"

#include <algorithm>
#include <set>

#include "apply_support.h"

namespace quen::photos {
namespace apply {

Result<LibraryPhoto*> photo_in(PhotoLibrary& library, std::string_view id) {
  LibraryPhoto* photo = library.find_photo(id);
  if (photo == nullptr) return refuse(messages::kMissingPhoto);
  return photo;
}

// The library's ids are put into a set once, so each requested id costs one lookup. An empty id
// list gives true.
bool all_in_library(const PhotoLibrary& library, std::span<const std::string> ids) {
  std::set<std::string_view> present;
  for (const auto& photo : library.photos) present.insert(photo.id);
  return std::ranges::all_of(ids, [&](const std::string& id) { return present.contains(id); });
}

bool holds(const std::vector<std::string>& labels, std::string_view label) {
  return std::ranges::find(labels, label) != labels.end();
}

void remove_label(std::vector<std::string>& labels, std::string_view label) {
  std::erase(labels, label);
}

}  // namespace apply

// std::visit picks the apply overload that matches the type of the alternative held, so each
// variant needs its own overload.
Status apply_action(automerge::Document& doc, const PhotosAction& action) {
  return std::visit([&](const auto& variant) { return apply::apply(doc, variant); }, action.value);
}

}  // namespace quen::photos
