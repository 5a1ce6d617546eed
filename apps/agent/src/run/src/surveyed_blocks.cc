#include "quen/agent/run/surveyed_blocks.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quen::agent {

bool is_surveyed(const qdoc::Block& block) {
  return block.kind == qdoc::kImage || block.kind == qdoc::kCell || block.kind == qdoc::kHeading ||
         block.attrs.contains("style");
}

void SurveyedBlocks::update(const PrimaryView& reading,
                            const PrimaryReading::BodyChanges& changes) {
  if (changes.whole) {
    ids_.clear();
    for (const auto& block : reading.view.body) {
      if (is_surveyed(block)) ids_.insert(block.id);
    }
    return;
  }
  for (const auto& id : changes.blocks) {
    const auto* block = reading.block(qdoc::Region::Body, id);
    if (block && is_surveyed(*block)) {
      ids_.insert(id);
    } else {
      ids_.erase(id);
    }
  }
}

qdoc::View SurveyedBlocks::view_of(const PrimaryView& reading) const {
  const qdoc::View& whole = reading.view;
  std::vector<std::size_t> positions;
  positions.reserve(ids_.size() + 1);
  if (!whole.body.empty()) positions.push_back(0);
  for (const auto& id : ids_) {
    if (auto at = reading.position(qdoc::Region::Body, id)) positions.push_back(*at);
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

  qdoc::View view;
  view.body.reserve(positions.size());
  for (std::size_t at : positions) view.body.push_back(whole.body[at]);
  view.header = whole.header;
  view.footer = whole.footer;
  view.comments = whole.comments;
  view.changes = whole.changes;
  view.notes = whole.notes;
  view.bookmarks = whole.bookmarks;
  view.fields = whole.fields;
  view.styles = whole.styles;
  view.meta = whole.meta;
  return view;
}

}  // namespace quen::agent
