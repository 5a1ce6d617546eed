#include "quen/agent/run/addressed_paragraphs.h"

#include <algorithm>

namespace quen::agent {
namespace {

bool is_addressed(const qdoc::Block& block, std::string_view agent_name) {
  return block.kind == qdoc::kParagraph && addressed_text(block.text, agent_name).has_value();
}

}  // namespace

void AddressedParagraphs::update(const PrimaryView& reading,
                                 const PrimaryReading::BodyChanges& changes,
                                 std::string_view agent_name) {
  if (changes.whole) {
    ids_.clear();
    for (const auto& found : find_instructions(reading.view.body, agent_name)) {
      ids_.insert(reading.view.body[found.index].id);
    }
    return;
  }
  for (const auto& id : changes.blocks) {
    const auto* block = reading.block(qdoc::Region::Body, id);
    if (block && is_addressed(*block, agent_name)) {
      ids_.insert(id);
    } else {
      ids_.erase(id);
    }
  }
}

std::vector<FoundInstruction> AddressedParagraphs::found(const PrimaryView& reading,
                                                         std::string_view agent_name) const {
  std::vector<FoundInstruction> out;
  out.reserve(ids_.size());
  for (const auto& id : ids_) {
    auto at = reading.position(qdoc::Region::Body, id);
    if (!at) continue;
    if (auto text = addressed_text(reading.view.body[*at].text, agent_name)) {
      out.push_back({*at, std::move(*text)});
    }
  }
  std::sort(out.begin(), out.end(),
            [](const FoundInstruction& a, const FoundInstruction& b) { return a.index < b.index; });
  return out;
}

}  // namespace quen::agent
