#include "indexed_view.h"

#include <algorithm>

#include "quen/base/unicode.h"

namespace quen::wp::detail {

IndexedView::IndexedView(qdoc::View view) : view_(std::move(view)) {}

const IndexedView::Index& IndexedView::index(qdoc::Region region) const {
  std::optional<Index>& slot = indexes_[static_cast<size_t>(region)];
  if (!slot) {
    Index built;
    const auto& blocks = view_.region(region);
    built.reserve(blocks.size());
    // The first block with an id wins, as lookups by id take the first match.
    for (size_t i = 0; i < blocks.size(); ++i) built.emplace(blocks[i].id, i);
    slot = std::move(built);
  }
  return *slot;
}

std::optional<size_t> IndexedView::position(qdoc::Region region, std::string_view id) const {
  const Index& map = index(region);
  auto found = map.find(std::string(id));
  if (found == map.end()) return std::nullopt;
  return found->second;
}

const qdoc::Block* IndexedView::find(qdoc::Region region, std::string_view id) const {
  auto at = position(region, id);
  return at ? &view_.region(region)[*at] : nullptr;
}

uint64_t IndexedView::length(const qdoc::Block& block) { return unicode::scalar_count(block.text); }

bool IndexedView::has_comment(std::string_view id) const {
  return std::any_of(view_.comments.begin(), view_.comments.end(),
                     [&](const qdoc::Comment& c) { return c.id == id; });
}

bool IndexedView::has_change(std::string_view id) const {
  return std::any_of(view_.changes.begin(), view_.changes.end(),
                     [&](const qdoc::TrackedChange& c) { return c.id == id; });
}

}  // namespace quen::wp::detail
