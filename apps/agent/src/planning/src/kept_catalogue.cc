#include "quen/agent/planning/kept_catalogue.h"

#include <algorithm>
#include <iterator>

#include "catalogue_assembly.h"

namespace quen::agent {
namespace {

// Replaces `count` elements of `items` from `at` by `replacement`; returns how many there are now.
// The elements after them move once at most, and not at all when the counts are equal.
template <class T>
size_t replace_part(std::vector<T>& items, size_t at, size_t count, std::vector<T> replacement) {
  const auto first = items.begin() + static_cast<std::ptrdiff_t>(at);
  const size_t common = std::min(count, replacement.size());
  std::move(replacement.begin(), replacement.begin() + static_cast<std::ptrdiff_t>(common), first);
  const auto rest = first + static_cast<std::ptrdiff_t>(common);
  if (count > common) {
    items.erase(rest, rest + static_cast<std::ptrdiff_t>(count - common));
  } else {
    items.insert(rest,
                 std::make_move_iterator(replacement.begin() + static_cast<std::ptrdiff_t>(common)),
                 std::make_move_iterator(replacement.end()));
  }
  return replacement.size();
}

}  // namespace

std::shared_ptr<const ApplicationOffer> KeptCatalogue::kept_offer(std::string_view namespace_name,
                                                                  const SourceKey& source) const {
  auto it = offers_.find(namespace_name);
  if (it == offers_.end() || !(it->second.source == source)) return nullptr;
  return it->second.offer;
}

KeptCatalogue::Shape KeptCatalogue::shape_of(
    const CatalogueSources& sources,
    std::span<const std::shared_ptr<const ApplicationOffer>> offers) {
  Shape shape;
  shape.brokered = brokered_entries(sources.broker_records);
  shape.permissions = &sources.permissions;
  shape.primary_document = sources.primary_document;
  for (size_t i = 0; i < sources.open.size(); ++i) {
    shape.namespaces.push_back(sources.open[i].namespace_name);
    shape.has_resources.push_back(offers[i]->has_resources);
    shape.openable_content.push_back(sources.open[i].openable_content.has_value());
  }
  return shape;
}

std::shared_ptr<const ActionCatalogue> KeptCatalogue::update(const CatalogueSources& sources) {
  auto offers = assembly::offers_of(sources);

  std::map<std::string, KeptOffer, std::less<>> kept;
  for (size_t i = 0; i < sources.open.size(); ++i) {
    const auto& application = sources.open[i];
    if (application.source) {
      kept.insert_or_assign(application.namespace_name, KeptOffer{*application.source, offers[i]});
    }
  }
  offers_ = std::move(kept);

  Shape shape = shape_of(sources, offers);
  if (!catalogue_ || !(shape == shape_)) {
    catalogue_ = std::make_shared<ActionCatalogue>(assembly::assemble(sources, offers, layout_));
    shape_ = std::move(shape);
    parts_ = std::move(offers);
    return catalogue_;
  }

  // The same shape: only the applications whose offer changed have their parts replaced. A
  // catalogue someone still holds is left to them.
  bool owned = false;
  size_t entry_at = layout_.brokered;
  size_t resource_at = 0;
  for (size_t i = 0; i < offers.size(); ++i) {
    if (offers[i] != parts_[i]) {
      if (!owned && catalogue_.use_count() > 1) {
        catalogue_ = std::make_shared<ActionCatalogue>(*catalogue_);
      }
      owned = true;
      layout_.entries[i] =
          replace_part(catalogue_->entries, entry_at, layout_.entries[i],
                       assembly::local_part(sources, i, *offers[i], layout_.brokered_keys));
      layout_.resources[i] = replace_part(catalogue_->resources, resource_at, layout_.resources[i],
                                          offers[i]->resources);
      parts_[i] = offers[i];
    }
    entry_at += layout_.entries[i];
    resource_at += layout_.resources[i];
  }
  return catalogue_;
}

}  // namespace quen::agent
