// The resource tree of the photo library, rebuilt from the materialised library on every build.
#include <algorithm>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "analysis_resources.h"
#include "operation_support.h"
#include "operations.h"
#include "quen/base/content_hash.h"
#include "quen/model/local_analysis.h"
#include "quen/photos/catalogue.h"
#include "quen/photos/catalogue_keys.h"
#include "quen/photos/encoding.h"
#include "quen/photos/library.h"
#include "quen/photos/library_tally.h"
#include "quen/photos/localisation.h"
#include "quen/photos/open_image.h"

namespace quen::photos {
namespace {

using actions::Resource;
using catalogue::device_command;
using PO = PhotosOperation;

// These caps limit only how many children are listed; the count facts still cover the whole
// library.
constexpr std::size_t kMaxPhotos = 48;
constexpr std::size_t kMaxAlbums = 24;
constexpr std::size_t kMaxMonths = 24;
constexpr std::size_t kMaxDays = 48;

// No singular form: 1 gives "1 photographs".
std::string photographs(std::uint64_t n) { return fmt::format("{} photographs", n); }

// A fact's id is the parent id, "#" and the suffix, for example "photos.albums#count".
Resource fact(const std::string& parent, std::string_view suffix, std::string_view kind,
              std::string label) {
  return Resource(fmt::format("{}#{}", parent, suffix), std::string(kind), std::move(label));
}

Resource count_fact(const std::string& parent, std::string label) {
  return fact(parent, "count", "photos.count", std::move(label));
}

// The first `limit` entries of counts kept in ascending key order.
std::vector<std::pair<std::string_view, std::uint64_t>> first_entries(
    const LibraryTally::Counts& counts, std::size_t limit) {
  std::vector<std::pair<std::string_view, std::uint64_t>> out;
  out.reserve(std::min(limit, counts.size()));
  for (const auto& [key, count] : counts) {
    // Stops after `limit` entries; a limit of 0 gives an empty list.
    if (out.size() == limit) break;
    out.emplace_back(key, count);
  }
  return out;
}

// How many photographs of the library each listed album holds (each counted once). At most 24
// albums are listed, so the albums an id belongs to fit in one bit set.
std::vector<std::uint64_t> album_counts(const PhotoLibrary& library, std::size_t listed,
                                        const std::function<bool(std::string_view)>& holds_photo) {
  // Album a sets bit a of a 32-bit mask, so the listing cap must stay within 32 for the shift to
  // be defined.
  static_assert(kMaxAlbums <= 32);
  // When a membership test is supplied, each listed album's distinct ids are checked with it. For
  // album 0 of the fixture, {photo 0, photo 1, "gone"} gives 2 if the test rejects "gone".
  if (holds_photo) {
    // The albums hold far fewer ids than the library: look each up once.
    std::vector<std::uint64_t> counts(listed, 0);
    for (std::size_t a = 0; a < listed; ++a) {
      std::vector<std::string_view> ids(library.albums[a].photo_ids.begin(),
                                        library.albums[a].photo_ids.end());
      std::ranges::sort(ids);
      // Sorting and then removing adjacent equal ids counts an id repeated in one album only once.
      ids.erase(std::ranges::unique(ids).begin(), ids.end());
      counts[a] = static_cast<std::uint64_t>(std::ranges::count_if(ids, holds_photo));
    }
    return counts;
  }
  // Keys view the albums' id strings, so the library must outlive this map.
  std::unordered_map<std::string_view, std::uint32_t> albums_of;
  for (std::size_t a = 0; a < listed; ++a) {
    // An id held by several albums collects one bit per album; a repeat within one album sets the
    // same bit again.
    for (const auto& id : library.albums[a].photo_ids) albums_of[id] |= std::uint32_t{1} << a;
  }
  std::vector<std::uint64_t> counts(listed, 0);
  // No listed album holds any id, so there is no need to scan the photographs.
  if (albums_of.empty()) return counts;
  for (const auto& photo : library.photos) {
    auto it = albums_of.find(photo.id);
    if (it == albums_of.end()) continue;
    // Each bit set in the photograph's mask adds one to that album's count.
    for (std::size_t a = 0; a < listed; ++a) {
      if (it->second & (std::uint32_t{1} << a)) ++counts[a];
    }
    albums_of.erase(it);  // a photograph id listed twice in the library counts once
  }
  return counts;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// Parts appear in a fixed order joined by " · ". A photograph with no folder, people, tags,
// capture time, place or shared analysis gives an empty label.
std::string metadata_label(const LibraryPhoto& photo) {
  std::vector<std::string> parts;
  if (photo.folder) parts.push_back("Folder: " + *photo.folder);
  if (!photo.people.empty()) parts.push_back("People: " + joined(photo.people));
  if (!photo.tags.empty()) parts.push_back("Tags: " + joined(photo.tags));
  if (photo.captured_at) parts.push_back("Captured: " + *photo.captured_at);
  if (photo.location) parts.push_back("Place: " + place_label(*photo.location));
  if (photo.analysis) {
    const auto& analysis = *photo.analysis;
    if (!analysis.description.empty()) parts.push_back("Description: " + analysis.description);
    if (!analysis.objects.empty()) parts.push_back("Objects: " + joined(analysis.objects));
    if (!analysis.pets.empty()) parts.push_back("Pets: " + joined(analysis.pets));
  }
  std::string label;
  for (const auto& part : parts) {
    if (!label.empty()) label += " · ";
    label += part;
  }
  return label;
}

std::string size_label(const OpenImage& image) {
  return fmt::format("{} x {} pixels", image.width, image.height);
}

Resource image_resource(const OpenImage& image, const Edits& edits) {
  // The id uses the image's content value when present and its path otherwise.
  Resource resource("photos.image:" + image.content.value_or(image.path), "photos.image",
                    image.name);
  resource.with_child(fact(resource.id, "size", "photos.size", size_label(image)));
  catalogue::add_image_operations(resource, image, edits);
  return resource;
}

Resource photo_resource(const LibraryPhoto& photo, bool local_vision_ready) {
  Resource resource(photo.id, "photos.photo", photo.image.name);
  resource.with_child(fact(photo.id, "size", "photos.size", size_label(photo.image)));
  // A photograph without any shared detail has no metadata fact rather than an empty one.
  if (std::string metadata = metadata_label(photo); !metadata.empty()) {
    resource.with_child(fact(photo.id, "metadata", "photos.metadata", std::move(metadata)));
  }
  if (photo.analysis) {
    resource.with_child(
        catalogue::analysis_resource(photo.id, *photo.analysis, local_vision_ready));
  }
  if (photo.location) {
    // The location fact names its provenance source after the place label.
    resource.with_child(
        fact(photo.id, "location", "photos.location",
             fmt::format("{} · explicitly shared from {}", place_label(*photo.location),
                         photo.location->provenance.source)));
  }
  // Readiness of local vision is passed on, so the photograph's operations can depend on it.
  catalogue::add_photo_operations(resource, photo, local_vision_ready);
  return resource;
}

Resource albums_resource(const PhotoLibrary& library,
                         const std::function<bool(std::string_view)>& holds_photo) {
  Resource albums("photos.albums", "photos.albums", "Albums");
  const std::size_t n = library.albums.size();
  // Counts every album, not only the listed ones: 0 gives "0 albums", 1 gives "1 album" and 25
  // gives "25 albums".
  albums.with_child(count_fact(albums.id, n == 1 ? "1 album" : fmt::format("{} albums", n)));
  albums.with_action(
      device_command("open", "View albums", PO{PO::ViewAlbums{}})
          .with_description("Browse and manage the shared library's durable albums"));
  const std::size_t listed = std::min(n, kMaxAlbums);
  // counts[i] belongs to the i-th listed album.
  const auto counts = album_counts(library, listed, holds_photo);
  for (std::size_t i = 0; i < listed; ++i) {
    const Album& album = library.albums[i];
    Resource resource(album.id, "photos.album", album.name);
    resource.with_child(count_fact(album.id, photographs(counts[i])));
    catalogue::add_album_operations(resource, album);
    albums.with_child(std::move(resource));
  }
  return albums;
}

Resource places_resource(const LibraryTally& t) {
  Resource places("photos.places", "photos.places", "Places");
  places.with_child(count_fact(places.id, fmt::format("{} located photographs", t.located())));
  places.with_action(
      device_command("open", "View places", PO{PO::ViewPlaces{}})
          .with_description("Browse explicitly shared photo locations on an offline-first map; "
                            "Photos never uploads coordinates"));
  // One child per place the tally reports, in the tally's order. The id hashes the key, while the
  // open command carries the key itself.
  for (const auto& [key, place] : t.places()) {
    Resource resource("photos.place:" + hash_bytes(key), "photos.place", place.label);
    resource.with_child(count_fact(resource.id, photographs(place.count)));
    resource.with_action(
        device_command("open", "View place", PO{PO::ViewPlace{key}})
            .with_description(
                "Show this offline-capable place cluster; no location is sent to a map service"));
    places.with_child(std::move(resource));
  }
  return places;
}

Resource timeline_entry(std::string_view which, std::string_view key, std::uint64_t count,
                        PO::ViewTimeline view) {
  // For example, which = "month" and key = "2000-01" give the id "photos.timeline:month:2000-01",
  // the kind "photos.timeline.month" and the key as the label.
  Resource entry(fmt::format("photos.timeline:{}:{}", which, key),
                 fmt::format("photos.timeline.{}", which), std::string(key));
  entry.with_child(
      count_fact(entry.id, fmt::format("{} {}", count, photos_text("photos-photographs"))));
  entry.with_action(
      device_command("open", photos_text(fmt::format("photos-open-timeline-{}", which)),
                     PO{std::move(view)})
          .with_description(photos_text(fmt::format("photos-timeline-{}-description", which))));
  return entry;
}

Resource timeline_resource(const PhotoLibrary& library, const LibraryTally& t) {
  Resource timeline("photos.timeline", "photos.timeline", photos_text("photos-timeline"));
  timeline.with_child(count_fact(
      timeline.id, fmt::format("{} {}", library.photos.size(), photos_text("photos-photographs"))));
  timeline.with_action(
      device_command("open", photos_text("photos-open-timeline"), PO{PO::ViewTimeline{}})
          .with_description(photos_text("photos-timeline-description")));
  // All listed months come before any day. Both lists run from the oldest, because the keys are
  // zero-padded dates whose ascending order is chronological.
  for (const auto& [month, count] : first_entries(t.months(), kMaxMonths)) {
    timeline.with_child(timeline_entry(
        "month", month, count,
        PO::ViewTimeline{TimelineAnchor{TimelineAnchor::Month{std::string(month)}}}));
  }
  for (const auto& [day, count] : first_entries(t.days(), kMaxDays)) {
    timeline.with_child(
        timeline_entry("day", day, count,
                       PO::ViewTimeline{TimelineAnchor{TimelineAnchor::Day{std::string(day)}}}));
  }
  return timeline;
}

// One resource per distinct label of a dimension, in ascending label order.
struct Dimension {
  // The word forms the kind "photos.<word>" and the id prefix of each label resource.
  std::string_view word;  // "folder", "person", ...
  std::function<void(Resource&, const std::string&)> add_operations;
};

std::vector<Dimension> dimensions() {
  // Builds an operations adder that attaches one "open" action whose operation is made from the
  // label value.
  auto view = [](std::string label, std::string description, auto make) {
    return [label = std::move(label), description = std::move(description), make](
               Resource& resource, const std::string& value) {
      resource.with_action(
          device_command("open", label, PO{make(value)}).with_description(description));
    };
  };
  // Index d here is paired with tally dimension Folders + d in library_resource, so this order
  // must follow the tally's dimension order.
  return {
      {"folder", view("Open folder", "Show photographs in this shared folder",
                      [](const std::string& v) { return PO::ViewFolder{v}; })},
      {"person", catalogue::add_person_operations},
      {"tag", view("View tag", "Show photographs carrying this shared tag",
                   [](const std::string& v) { return PO::ViewTag{v}; })},
      {"object", view("View object", "Show photographs with this explicitly shared object label",
                      [](const std::string& v) { return PO::ViewObject{v}; })},
      {"pet", view("View pet", "Show photographs with this explicitly shared pet label",
                   [](const std::string& v) { return PO::ViewPet{v}; })},
  };
}

// The label resources of a previous catalogue, which depend on nothing but their dimension,
// label and count: one whose count did not change is taken over rather than built again.
class LabelResources {
 public:
  // Collects, from the previous "photos.library" root, each child whose only child is a count
  // fact. No previous catalogue leaves the set empty, so nothing is reused.
  explicit LabelResources(std::vector<Resource>* previous) {
    if (!previous) return;
    for (auto& top : *previous) {
      if (top.id != "photos.library") continue;
      for (auto& child : top.children) {
        if (child.children.size() == 1 && child.children.front().kind == "photos.count") {
          // These are pointers into the previous catalogue, which must stay alive and unchanged
          // until the build ends; taken resources are moved out of it.
          by_label_.push_back(&child);
        }
      }
    }
    // Sorted by kind and label so that take can binary-search.
    std::ranges::sort(by_label_, {}, &LabelResources::key);
  }

  // The previous resource of this kind and label with this count fact, moved from; or none.
  Resource* take(std::string_view kind, std::string_view label, std::string_view count_label) {
    auto at = std::ranges::lower_bound(by_label_, std::pair(kind, label), {}, &LabelResources::key);
    // Both kind and label must match exactly; lower_bound alone returns only the first entry not
    // below them.
    if (at == by_label_.end() || key(*at) != std::pair(kind, label)) return nullptr;
    Resource* found = *at;
    // A changed count means the resource is built again; the stale entry stays in the set but is
    // not used.
    if (found->children.front().label != count_label) return nullptr;
    // Removed once taken, so no resource is moved from twice.
    by_label_.erase(at);
    return found;
  }

 private:
  static std::pair<std::string_view, std::string_view> key(const Resource* resource) {
    return {resource->kind, resource->label};
  }
  std::vector<Resource*> by_label_;
};

Resource library_resource(const PhotoLibrary& library, const LibraryTally& t,
                          const PhotosCatalogueInput& input) {
  Resource root("photos.library", "photos.library", "Photo library");
  catalogue::add_library_operations(root);

  Resource analysis("photos.library-analysis", "photos.library-analysis", "Photo analysis");
  catalogue::add_library_analysis_operations(analysis);
  root.with_child(std::move(analysis));

  Resource favorites("photos.favorites", "photos.favorites", "Favorites");
  favorites.with_child(count_fact(favorites.id, photographs(t.favorites())));
  favorites.with_action(
      device_command("open", "View favorites", PO{PO::ViewFavorites{}})
          .with_description("Show photographs marked as favorites in the shared library"));
  root.with_child(std::move(favorites));

  root.with_child(albums_resource(library, input.holds_photo));
  root.with_child(places_resource(t));

  Resource people("photos.people", "photos.people", "People");
  // The number of distinct people labels in the tally, not the number of photographs showing
  // people.
  people.with_child(
      Resource("photos.people#approved-count", "photos.count",
               fmt::format("{} approved people", t.labels(LibraryTally::People).size())));
  catalogue::add_people_operations(people);
  root.with_child(std::move(people));

  root.with_child(timeline_resource(library, t));

  // The first kMaxPhotos photographs in library order, not sorted by date or name.
  for (std::size_t i = 0; i < library.photos.size() && i < kMaxPhotos; ++i) {
    root.with_child(photo_resource(library.photos[i], input.local_vision_ready));
  }

  LabelResources reusable(input.reusable);
  const auto all_dimensions = dimensions();
  for (std::size_t d = 0; d < all_dimensions.size(); ++d) {
    const Dimension& dimension = all_dimensions[d];
    const std::string kind = fmt::format("photos.{}", dimension.word);
    // Each label resource becomes a direct child of the root, after the photographs, dimension by
    // dimension in ascending label order.
    for (const auto& [label, count] :
         t.labels(static_cast<LibraryTally::Dimension>(LibraryTally::Folders + d))) {
      std::string count_label = photographs(count);
      // An unchanged label and count reuse the previous resource whole, operations included,
      // instead of building it again.
      if (auto* kept = reusable.take(kind, label, count_label)) {
        root.with_child(std::move(*kept));
        continue;
      }
      // The id hashes the label, so the same label in the same dimension keeps the same id across
      // builds.
      Resource resource(fmt::format("photos.{}:{}", dimension.word, hash_bytes(label)), kind,
                        label);
      resource.with_child(count_fact(resource.id, std::move(count_label)));
      dimension.add_operations(resource, label);
      root.with_child(std::move(resource));
    }
  }
  return root;
}

}  // namespace

// The open image's root, when there is one, comes before the library root. A missing library
// stands for an empty one, and a missing tally is counted here from the library in use.
std::vector<actions::Resource> build_photos_resources(const PhotosCatalogueInput& input) {
  std::vector<Resource> roots;
  if (input.image) roots.push_back(image_resource(*input.image, input.edits));
  static const PhotoLibrary kEmpty;
  const PhotoLibrary& library = input.library ? *input.library : kEmpty;
  std::optional<LibraryTally> counted;
  const LibraryTally& tally =
      input.tally ? *input.tally : counted.emplace(LibraryTally::of(library));
  roots.push_back(library_resource(library, tally, input));
  return roots;
}

std::vector<actions::Resource> build_photos_resources(const automerge::Document& doc) {
  // Readiness comes from the provider configuration loaded at the time of the call.
  return build_photos_resources(doc, local_vision_ready_now());
}

std::vector<actions::Resource> build_photos_resources(const automerge::Document& doc,
                                                      bool local_vision_ready) {
  // The input points at this local library, which stays alive until the nested build returns. No
  // tally or reusable catalogue is given, so both are computed afresh.
  const PhotoLibrary library = read_library(doc);
  PhotosCatalogueInput input;
  input.library = &library;
  input.image = read_open_image(doc);
  // Edits are read only when an image is open; otherwise the input keeps its default edits.
  if (input.image) input.edits = read_edits(doc);
  input.local_vision_ready = local_vision_ready;
  return build_photos_resources(input);
}

bool local_vision_ready_now() {
  return model::local_image_analysis_ready(model::ProviderConfig::load());
}

actions::ActionRegistry photos_catalogue_registry(const automerge::Document& doc) {
  actions::ActionRegistry registry;
  registry.add_resources(build_photos_resources(doc));
  // Kinds are registered after the resources are added.
  register_photos_kinds(registry);
  return registry;
}

}  // namespace quen::photos
