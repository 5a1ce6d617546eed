/*
 * Keeps one label-count index per dimension inside the library map in step with the photographs of
 * `library`. Counts are gathered in memory first, one table per dimension, then each dimension's
 * map is reconciled key by key. Keys that are no longer wanted are erased, and a wanted key is
 * written only when its stored text differs.
 */
#include "metadata_index.h"

#include <array>
#include <map>
#include <set>

#include "doc_access.h"
#include "keys.h"
#include "quen/base/content_hash.h"
#include "quen/photos/records_json.h"

namespace quen::photos {

void rebuild_metadata_index(automerge::Document& doc, const automerge::ObjId& library_map,
                            const PhotoLibrary& library) {
  // Labels are counted once per photograph that carries them, compared exactly.
  std::array<std::map<std::string, std::uint64_t>, keys::kDimensions.size()> counts;
  auto count_each = [](std::map<std::string, std::uint64_t>& into,
                       const std::vector<std::string>& labels) {
    // The views point into `labels`, which outlives the loop. A repeated label adds only one:
    // {"a","a","b"} adds 1 to "a" and 1 to "b".
    std::set<std::string_view> seen;
    for (const auto& label : labels) {
      if (seen.insert(label).second) ++into[label];
    }
  };
  for (const auto& photo : library.photos) {
    if (photo.folder) ++counts[0][*photo.folder];
    count_each(counts[1], photo.people);
    count_each(counts[2], photo.tags);
    if (photo.analysis) {
      count_each(counts[3], photo.analysis->objects);
      count_each(counts[4], photo.analysis->pets);
    }
  }
  for (std::size_t d = 0; d < keys::kDimensions.size(); ++d) {
    const auto& dimension = keys::kDimensions[d];
    // A dimension whose map cannot be had is skipped, and its stored counts are left as they are.
    auto map = access::child(doc, library_map, dimension.map, automerge::ObjType::Map);
    if (!map) continue;
    std::map<std::string, std::string> wanted;
    for (const auto& [label, count] : counts[d]) {
      // Keys are the dimension prefix plus the hash of the label text, so the label's characters
      // never appear in the key.
      wanted.emplace(std::string(dimension.prefix) + hash_bytes(label),
                     to_json_text(MetadataIndexEntry{label, count}));
    }
    for (const auto& key : doc.keys(*map)) {
      if (!wanted.contains(key)) access::erase(doc, *map, key);
    }
    for (const auto& [key, text] : wanted) {
      // Rewriting only differing texts keeps unchanged counts out of the change history.
      if (access::string_at(doc, *map, key) != text) access::put(doc, *map, key, text);
    }
  }
}

}  // namespace quen::photos
