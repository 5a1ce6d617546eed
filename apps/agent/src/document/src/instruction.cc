#include "quen/agent/document/instruction.h"

#include <algorithm>

#include "quen/base/ascii.h"
#include "quen/base/unicode.h"
#include "quen/qdoc/model.h"

namespace quen::agent {

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Printable ASCII other than the space: no such character is white space, and its lower case
// is ASCII too.
bool is_visible_ascii(char c) { return c > ' ' && c < 0x7f; }

}  // namespace

std::optional<std::string> addressed_text(std::string_view paragraph, std::string_view agent_name) {
  // Every paragraph of a document is asked, so only its head is looked at until it matches.
  // Most paragraphs start with a visible ASCII character (never white space), and when the
  // name starts with one too, comparing those two settles almost every paragraph at once.
  if (!paragraph.empty() && !agent_name.empty() && is_visible_ascii(paragraph.front()) &&
      is_visible_ascii(agent_name.front()) &&
      ascii_lower(paragraph.front()) != ascii_lower(agent_name.front())) {
    return std::nullopt;
  }
  const std::string_view lead = unicode::trim_start(paragraph);
  // Compare the leading characters, as many as the name and the colon hold, in lower case; the
  // rest is kept exactly as written.
  const size_t prefix_length = unicode::scalar_count(agent_name) + 1;
  const std::string_view head = unicode::slice(lead, 0, prefix_length);
  if (unicode::scalar_count(head) < prefix_length) return std::nullopt;
  if (is_ascii(head) && is_ascii(agent_name)) {
    if (head.back() != ':' ||
        !equals_ascii_insensitive(head.substr(0, head.size() - 1), agent_name))
      return std::nullopt;
  } else if (unicode::to_lower(head) != unicode::to_lower(agent_name) + ":") {
    return std::nullopt;
  }
  return std::string(unicode::trim(lead.substr(head.size())));
}

std::optional<std::string> instruction_in(const qdoc::Block& block, std::string_view agent_name) {
  if (block.kind != qdoc::kParagraph) return std::nullopt;
  return addressed_text(block.text, agent_name);
}

std::vector<FoundInstruction> find_instructions(const std::vector<qdoc::Block>& blocks,
                                                std::string_view agent_name) {
  std::vector<FoundInstruction> found;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (auto text = instruction_in(blocks[i], agent_name)) {
      found.push_back(FoundInstruction{i, std::move(*text)});
    }
  }
  return found;
}

std::optional<FoundInstruction> find_instruction(const std::vector<qdoc::Block>& blocks,
                                                 std::string_view agent_name) {
  auto found = find_instructions(blocks, agent_name);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

bool written_by(const automerge::Document& doc, std::string_view block_id,
                std::string_view author) {
  auto handle = qdoc::model::open(doc);
  if (!handle) return false;
  auto body = qdoc::model::region_obj(doc, *handle, qdoc::Region::Body);
  if (!body) return false;
  auto block = qdoc::model::block_obj(doc, *body, block_id);
  if (!block) return false;
  auto text = doc.get(*block, automerge::Prop(std::string("text")));
  if (!text || !text->is_object) return false;
  const std::string content = doc.text(text->obj_id);
  const size_t first =
      unicode::scalar_count(content) - unicode::scalar_count(unicode::trim_start(content));
  const automerge::ScalarValue name{std::string(author)};
  for (const auto& mark : doc.marks(text->obj_id)) {
    if (mark.name == "author" && mark.value == name && mark.start <= first && first < mark.end) {
      return true;
    }
  }
  return false;
}

std::vector<FoundInstruction> find_people_instructions(const automerge::Document& doc,
                                                       const std::vector<qdoc::Block>& blocks,
                                                       std::string_view agent_name) {
  std::vector<FoundInstruction> found;
  for (auto& instruction : find_instructions(blocks, agent_name)) {
    if (!written_by(doc, blocks[instruction.index].id, agent_name)) {
      found.push_back(std::move(instruction));
    }
  }
  return found;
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

void InstructionMemory::keep_pending_only(const std::set<std::string>& block_ids) {
  std::erase_if(pending_, [&](const auto& entry) { return !block_ids.contains(entry.first); });
}

bool InstructionMemory::known_own(const std::string& block_id, const std::string& text) const {
  auto it = own_.find(block_id);
  return it != own_.end() && it->second == text;
}

void InstructionMemory::note_own(const std::string& block_id, const std::string& text) {
  own_[block_id] = text;
}

}  // namespace quen::agent
