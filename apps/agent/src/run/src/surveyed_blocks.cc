/*
 * Tracks the surveyed Body blocks, fed by each reading's body changes. These are images, cells,
 * headings and any block with a style attribute. From them it builds a reduced view with the first
 * body block plus those still in the reading, in document order.
 */
#include "quen/agent/run/surveyed_blocks.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace quen::agent {

bool is_surveyed(const qdoc::Block& block) {
  return block.kind == qdoc::kImage || block.kind == qdoc::kCell || block.kind == qdoc::kHeading ||
         block.attrs.contains("style");
}

void SurveyedBlocks::update(const PrimaryView& reading,
                            const PrimaryReading::BodyChanges& changes) {
  shown_.update(reading, changes, [](const qdoc::Block& block) -> std::optional<Shown> {
    if (!is_surveyed(block)) return std::nullopt;
    return Shown{};
  });
}

qdoc::View SurveyedBlocks::view_of(const PrimaryView& reading) const {
  const qdoc::View& whole = reading.view;
  std::vector<std::size_t> positions;
  positions.reserve(shown_.all().size() + 1);
  // The first body block is kept even when it is not surveyed.
  if (!whole.body.empty()) positions.push_back(0);
  for (const auto& [id, shown] : shown_.all()) {
    if (auto at = reading.position(qdoc::Region::Body, id)) positions.push_back(*at);
  }
  std::sort(positions.begin(), positions.end());
  // Sorting restores document order. Removing duplicates keeps a surveyed first block from
  // appearing twice.
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

  qdoc::View view = whole.without_body();
  view.body.reserve(positions.size());
  for (std::size_t at : positions) view.body.push_back(whole.body[at]);
  return view;
}

}  // namespace quen::agent
