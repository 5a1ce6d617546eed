#pragma once

// How a catalogue is put together from its parts, shared by the full build and by the kept
// catalogue that replaces only the parts whose application changed.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "quen/agent/planning/build_catalogue.h"
#include "quen/agent/planning/kept_catalogue.h"

namespace quen::agent::assembly {

// The offer of every open application, in open-list order: its kept offer, or a survey of its
// registry.
std::vector<std::shared_ptr<const ApplicationOffer>> offers_of(const CatalogueSources& sources);

// Open application `index`'s local entries: the recipes first for the primary document's
// application, then the operations of its offer the permissions allow, less those the broker
// also publishes.
std::vector<CatalogueEntry> local_part(const CatalogueSources& sources, size_t index,
                                       const ApplicationOffer& offer,
                                       const std::unordered_set<std::string>& brokered_keys);

// The whole catalogue of `sources` with these offers, and where its parts lie.
ActionCatalogue assemble(const CatalogueSources& sources,
                         std::span<const std::shared_ptr<const ApplicationOffer>> offers,
                         CatalogueLayout& layout);

}  // namespace quen::agent::assembly
