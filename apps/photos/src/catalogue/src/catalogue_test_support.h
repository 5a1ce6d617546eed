/*
 * Test helpers for the catalogue. render turns a tree of resources into indented text, so a test
 * can compare a whole catalogue as one string. The builders make photographs, locations and
 * analysis provenance with fixed values. build then passes a library, and optionally an open
 * image, edits and vision readiness, to build_photos_resources.
 */
#pragma once

// Shared by the catalogue tests: a listing of a resource tree and small library builders.

#include <string>
#include <vector>

#include <fmt/format.h>

#include "quen/actions/resource.h"
#include "quen/photos/catalogue.h"
#include "quen/photos/records.h"

namespace quen::photos::testing {

// One line per resource (id, kind, label) and per operation (name, label), children indented
// below their parent's operations.
inline void render_resource(const actions::Resource& resource, int depth, std::string& out) {
  // Two spaces per level: a child at depth 1 gets 2 spaces, and its operations get 4.
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  out += fmt::format("{}{} [{}] \"{}\"\n", indent, resource.id, resource.kind, resource.label);
  for (const auto& action : resource.actions) {
    out += fmt::format("{}  - {} \"{}\"\n", indent, action.name, action.label);
  }
  for (const auto& child : resource.children) render_resource(child, depth + 1, out);
}

inline std::string render(const std::vector<actions::Resource>& roots) {
  std::string out;
  // Each root starts at depth 0, and the text of the roots is added in the order given.
  for (const auto& root : roots) render_resource(root, 0, out);
  return out;
}

inline LibraryPhoto photo(std::string name, std::uint32_t width = 4000,
                          std::uint32_t height = 3000) {
  OpenImage image{"", std::move(name), width, height, std::nullopt};
  // The content depends only on the name's length and the width, so equal inputs give equal
  // content. For example, a 5-character name at width 4000 gives 5*7919+4000 = 43595, written as
  // "c00043595".
  image.content = fmt::format("c{:08}", image.name.size() * 7919 + width);
  LibraryPhoto p = new_photo(image);
  // This replaces the id that new_photo produced, so a test can predict the id from the name
  // alone.
  p.id = std::string(kPhotoIdPrefix) + image.name;
  return p;
}

inline PhotoLocation location(double lat, double lon, std::optional<std::string> label,
                              std::string source = "user") {
  return PhotoLocation{lat, lon, std::move(label), LocationProvenance{std::move(source), "shared"}};
}

inline AnalysisProvenance provenance(std::string source, std::string language = "") {
  return AnalysisProvenance{std::move(source),   "engine-1",   "model-a", "r7",
                            std::move(language), "c-analysed", "shared"};
}

inline std::vector<actions::Resource> build(const PhotoLibrary& library,
                                            std::optional<OpenImage> image = std::nullopt,
                                            Edits edits = {}, bool vision_ready = false) {
  PhotosCatalogueInput input;
  // The input keeps only a pointer to the library, and it is read within this call.
  input.library = &library;
  input.image = std::move(image);
  input.edits = edits;
  input.local_vision_ready = vision_ready;
  return build_photos_resources(input);
}

// Depth-first search by id.
inline const actions::Resource* find(const std::vector<actions::Resource>& roots,
                                     std::string_view id) {
  return actions::resource::find(roots, id);
}

}  // namespace quen::photos::testing
