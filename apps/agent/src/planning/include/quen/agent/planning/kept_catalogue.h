#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quen/agent/planning/build_catalogue.h"

namespace quen::agent {

// Where the parts of an assembled catalogue lie. Its entries are the brokered ones, then each
// open application's local part in open-list order, then the launchers; its resources are each
// open application's in open-list order.
struct CatalogueLayout {
  size_t brokered = 0;
  std::vector<size_t> entries;    // per open application
  std::vector<size_t> resources;  // per open application
  // The brokered entries' resource and action, which hide a local twin.
  std::unordered_set<std::string> brokered_keys;
};

// The catalogue of one decision after another, kept between them: an application whose registry
// comes from the same source as last time is not surveyed again, and when only some
// applications changed, only their parts of the catalogue are replaced. What it gives is always
// what build_catalogue would build from the same sources. A permission context is known by its
// address: one that is changed in place between decisions must not be handed in.
class KeptCatalogue {
 public:
  // The survey kept for `namespace_name` when it was taken from a registry of an equal source.
  // An adapter that finds one need not build its registry: it hands the offer on instead.
  std::shared_ptr<const ApplicationOffer> kept_offer(std::string_view namespace_name,
                                                     const SourceKey& source) const;

  // The catalogue of `sources`. The surveys of applications with a source are kept for the
  // next decision; those of applications no longer open are dropped. A catalogue handed out
  // earlier stays as it was.
  std::shared_ptr<const ActionCatalogue> update(const CatalogueSources& sources);

 private:
  struct KeptOffer {
    SourceKey source;
    std::shared_ptr<const ApplicationOffer> offer;
  };

  // What decides the shape of a catalogue besides the open applications' offers; while it stays
  // the same, a changed offer replaces its own part alone.
  struct Shape {
    std::vector<CatalogueEntry> brokered;
    const collab::PermissionContext* permissions = nullptr;
    bool primary_document = false;
    std::vector<std::string> namespaces;
    std::vector<bool> has_resources;
    std::vector<bool> openable_content;
    friend bool operator==(const Shape&, const Shape&) = default;
  };

  static Shape shape_of(const CatalogueSources& sources,
                        std::span<const std::shared_ptr<const ApplicationOffer>> offers);

  std::map<std::string, KeptOffer, std::less<>> offers_;

  std::shared_ptr<ActionCatalogue> catalogue_;
  Shape shape_;
  std::vector<std::shared_ptr<const ApplicationOffer>> parts_;  // per open application
  CatalogueLayout layout_;
};

}  // namespace quen::agent
