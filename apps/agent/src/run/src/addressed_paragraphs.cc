#include "quen/agent/run/addressed_paragraphs.h"

#include <algorithm>

namespace quen::agent {
namespace {

std::optional<std::string> instruction_of(const qdoc::Block& block, std::string_view agent_name) {
  if (block.kind != qdoc::kParagraph) return std::nullopt;
  return addressed_text(block.text, agent_name);
}

}  // namespace

void AddressedParagraphs::update(const PrimaryView& reading,
                                 const PrimaryReading::BodyChanges& changes,
                                 std::string_view agent_name) {
  if (changes.whole || agent_name != name_) {
    instructions_.clear();
    name_ = agent_name;
    for (auto& found : find_instructions(reading.view.body, agent_name)) {
      const auto& block = reading.view.body[found.index];
      instructions_.emplace(block.id, Paragraph{std::move(found.text), block.text});
    }
    return;
  }
  for (const auto& id : changes.blocks) {
    const auto* block = reading.block(qdoc::Region::Body, id);
    auto instruction = block ? instruction_of(*block, agent_name) : std::nullopt;
    if (instruction) {
      instructions_.insert_or_assign(id, Paragraph{std::move(*instruction), block->text});
    } else {
      instructions_.erase(id);
    }
  }
}

std::vector<FoundInstruction> AddressedParagraphs::found(const PrimaryView& reading,
                                                         std::string_view agent_name) const {
  std::vector<FoundInstruction> out;
  out.reserve(instructions_.size());
  for (const auto& [id, paragraph] : instructions_) {
    auto at = reading.position(qdoc::Region::Body, id);
    if (!at) continue;
    if (agent_name == name_) {
      out.push_back({*at, paragraph.instruction});
    } else if (auto text = instruction_of(reading.view.body[*at], agent_name)) {
      out.push_back({*at, std::move(*text)});
    }
  }
  std::sort(out.begin(), out.end(),
            [](const FoundInstruction& a, const FoundInstruction& b) { return a.index < b.index; });
  return out;
}

}  // namespace quen::agent
