// Folders, people, tags and capture times, for one photograph or many.
#include <algorithm>
#include <map>

#include "apply_support.h"
#include "quen/base/unicode.h"

namespace quen::photos::apply {
namespace {

// Clear gives no value and Set gives its value. Any other alternative keeps the current value.
std::optional<std::string> changed(const FieldChange& change,
                                   const std::optional<std::string>& now) {
  if (std::holds_alternative<FieldChange::Clear>(change.value)) return std::nullopt;
  if (const auto* set = std::get_if<FieldChange::Set>(&change.value)) return set->value;
  return now;
}

// Add appends the labels that are missing, in order and without duplicates: {a,b} with Add {b,c,c}
// gives {a,b,c}. Remove drops every copy of each listed label: {a,b,a} with Remove {a} gives {b}.
std::vector<std::string> changed(const LabelChange& change, const std::vector<std::string>& now) {
  return std::visit(
      [&](const auto& v) -> std::vector<std::string> {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, LabelChange::Keep>) return now;
        if constexpr (std::is_same_v<V, LabelChange::Clear>) return {};
        if constexpr (std::is_same_v<V, LabelChange::Set>) return v.labels;
        if constexpr (std::is_same_v<V, LabelChange::Add>) {
          std::vector<std::string> out = now;
          for (const auto& label : v.labels) {
            if (!holds(out, label)) out.push_back(label);
          }
          return out;
        }
        if constexpr (std::is_same_v<V, LabelChange::Remove>) {
          std::vector<std::string> out;
          for (const auto& label : now) {
            if (!holds(v.labels, label)) out.push_back(label);
          }
          return out;
        }
      },
      change.value);
}

// Works the same way as the FieldChange overload, but for the optional location.
std::optional<PhotoLocation> changed(const LocationChange& change,
                                     const std::optional<PhotoLocation>& now) {
  if (std::holds_alternative<LocationChange::Clear>(change.value)) return std::nullopt;
  if (const auto* set = std::get_if<LocationChange::Set>(&change.value)) return set->location;
  return now;
}

}  // namespace

// The capture time is made canonical first, and that canonical form is both checked and stored.
// The four fields are replaced outright, while the location and favorite flag stay as they were.
Status apply(Document& doc, const PA::SetMetadata& a) {
  std::optional<std::string> captured_at;
  if (a.captured_at) {
    captured_at = rules::canonical_capture_time(*a.captured_at);
    if (!captured_at) return refuse(messages::kBadCaptureTime);
  }
  if (!rules::photo_id(a.photo_id) ||
      !rules::photo_metadata(a.folder, a.people, a.tags, captured_at)) {
    return refuse(messages::kBadMetadata);
  }
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  auto photo = photo_in(library, a.photo_id);
  if (!photo) return std::unexpected(std::move(photo.error()));
  LibraryPhoto& p = **photo;
  p.folder = a.folder;
  p.people = a.people;
  p.tags = a.tags;
  p.captured_at = captured_at;
  loaded.write(doc);
  return {};
}

Status apply(Document& doc, const PA::SetMetadataBatch& a) {
  if (!rules::id_batch(a.photo_ids)) return refuse(messages::kBadMetadataBatch);
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  if (!all_in_library(library, a.photo_ids)) return refuse(messages::kMissingSelected);
  // The batch's time is made canonical once, on a copy, so every photo gets the same canonical
  // value.
  FieldChange captured_at = a.captured_at;
  if (auto* set = std::get_if<FieldChange::Set>(&captured_at.value)) {
    auto canonical = rules::canonical_capture_time(set->value);
    if (!canonical) return refuse(messages::kBadBatchCaptureTime);
    set->value = *canonical;
  }
  // Every photograph's new values are computed and checked before the first one changes.
  std::map<std::string_view, LibraryPhoto> updated;
  for (const auto& photo : library.photos) {
    // Photos that are not listed are left out of the map and keep their values.
    if (!holds(a.photo_ids, photo.id)) continue;
    LibraryPhoto next = photo;
    next.folder = changed(a.folder, photo.folder);
    next.people = changed(a.people, photo.people);
    next.tags = changed(a.tags, photo.tags);
    next.captured_at = changed(captured_at, photo.captured_at);
    next.location = changed(a.location, photo.location);
    // One photo failing refuses the whole batch. Since nothing has been assigned yet, no photo
    // changes.
    if (!rules::photo_metadata(next.folder, next.people, next.tags, next.captured_at) ||
        (next.location && !rules::shared_location(*next.location))) {
      return refuse(messages::kBadBatchMetadata);
    }
    updated.emplace(photo.id, std::move(next));
  }
  // This second pass is the only place library photos change, and it runs only after every listed
  // photo has passed.
  for (auto& photo : library.photos) {
    if (auto it = updated.find(photo.id); it != updated.end()) photo = std::move(it->second);
  }
  loaded.write(doc);
  return {};
}

// Afterwards the listed photos are exactly those that hold the person. For example, with Ann on p
// and q and ids {q,r}, p loses Ann, r gains her, and q is untouched.
Status apply(Document& doc, const PA::SetPersonMembership& a) {
  if (!rules::person_label(a.person) || a.photo_ids.size() > 256 || !rules::unique(a.photo_ids) ||
      !std::ranges::all_of(a.photo_ids, [](const auto& id) { return rules::photo_id(id); })) {
    return refuse(messages::kBadMembership);
  }
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  if (!all_in_library(library, a.photo_ids)) return refuse(messages::kMissingMembershipPhoto);
  // The check above runs on the untrimmed label, but the trimmed one is what gets compared and
  // stored.
  const std::string person(unicode::trim(a.person));
  std::vector<std::pair<LibraryPhoto*, std::vector<std::string>>> changes;
  for (auto& photo : library.photos) {
    const bool listed = holds(a.photo_ids, photo.id);
    const bool has = holds(photo.people, person);
    if (listed == has) continue;
    std::vector<std::string> people = photo.people;
    if (listed) {
      people.push_back(person);
    } else {
      remove_label(people, person);
    }
    // The new lists are staged and assigned only after every photo passes, so going over the limit
    // changes no photo.
    if (!rules::label_list(people)) return refuse(messages::kMembershipOverLimit);
    changes.emplace_back(&photo, std::move(people));
  }
  for (auto& [photo, people] : changes) photo->people = std::move(people);
  loaded.write(doc);
  return {};
}

Status apply(Document& doc, const PA::RenamePerson& a) {
  if (!rules::person_label(a.from) || !rules::person_label(a.to)) {
    return refuse(messages::kBadPersonLabels);
  }
  const std::string from(unicode::trim(a.from));
  const std::string to(unicode::trim(a.to));
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  // The old label must be on at least one photo. Renaming a label to itself still writes the
  // library, but changes nothing.
  if (!std::ranges::any_of(library.photos, [&](const auto& p) { return holds(p.people, from); })) {
    return refuse(messages::kMissingPerson);
  }
  if (from != to) {
    std::vector<std::pair<LibraryPhoto*, std::vector<std::string>>> changes;
    for (auto& photo : library.photos) {
      if (!holds(photo.people, from)) continue;
      std::vector<std::string> people = photo.people;
      remove_label(people, from);
      // The test is on the original list, so a photo that already holds the new label ends up with
      // one copy of it.
      if (!holds(photo.people, to)) people.push_back(to);
      if (!rules::label_list(people)) return refuse(messages::kRenameOverLimit);
      changes.emplace_back(&photo, std::move(people));
    }
    for (auto& [photo, people] : changes) photo->people = std::move(people);
  }
  loaded.write(doc);
  return {};
}

// The edits are made on the loaded library and reach the document only through write. An unknown
// person therefore leaves the document untouched.
Status apply(Document& doc, const PA::RemovePerson& a) {
  if (!rules::person_label(a.person)) return refuse(messages::kBadPersonLabel);
  const std::string person(unicode::trim(a.person));
  Loaded loaded(doc);
  PhotoLibrary& library = loaded.library;
  bool found = false;
  for (auto& photo : library.photos) {
    if (holds(photo.people, person)) {
      found = true;
      remove_label(photo.people, person);
    }
  }
  if (!found) return refuse(messages::kMissingPerson);
  loaded.write(doc);
  return {};
}

}  // namespace quen::photos::apply
