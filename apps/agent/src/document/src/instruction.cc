#include "quen/agent/document/instruction.h"

#include "quen/base/unicode.h"

namespace quen::agent {

std::optional<FoundInstruction> find_instruction(const std::vector<qdoc::Block>& blocks,
                                                 std::string_view agent_name) {
  const std::string prefix = unicode::to_lower(agent_name) + ":";
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].kind != qdoc::kParagraph) continue;
    std::string lowered = unicode::to_lower(unicode::trim(blocks[i].text));
    if (!lowered.starts_with(prefix)) continue;
    return FoundInstruction{
        i, std::string(unicode::trim(std::string_view(lowered).substr(prefix.size())))};
  }
  return std::nullopt;
}

bool InstructionMemory::ready(const std::string& block_id, const std::string& text, Instant now,
                              Duration settle) {
  if (settled(block_id, text, now, settle)) return true;
  // Unchanged but not yet settled also records this look's instant: the paragraph must stay
  // quiet for `settle` after the latest look that did not act.
  pending_[block_id] = Pending{text, now};
  return false;
}

bool InstructionMemory::settled(const std::string& block_id, const std::string& text, Instant now,
                                Duration settle) const {
  if (settle == Duration::zero()) return true;
  auto it = pending_.find(block_id);
  return it != pending_.end() && it->second.text == text && now - it->second.seen >= settle;
}

void InstructionMemory::mark_handled(const std::string& block_id) {
  pending_.erase(block_id);
  handled_.insert(block_id);
}

}  // namespace quen::agent
