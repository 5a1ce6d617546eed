#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/base/clock.h"
#include "quen/qdoc/types.h"

namespace quen::agent {

// A paragraph addressed to the agent: where it is and what it asks, trimmed but in the letter
// case the person wrote (quoted passages and replies keep it; matching lower-cases on its own).
struct FoundInstruction {
  size_t index = 0;
  std::string text;
};

// The rest of a paragraph after the agent's name and a colon, when the trimmed text starts with
// them in any letter case; none otherwise.
std::optional<std::string> addressed_text(std::string_view paragraph, std::string_view agent_name);

// What a block asks of the agent when it is a paragraph (kind exactly "paragraph") addressed to
// it; none otherwise. List items, headings and cells never count.
std::optional<std::string> instruction_in(const qdoc::Block& block, std::string_view agent_name);

// Every paragraph addressed to the agent (see instruction_in), in document order.
std::vector<FoundInstruction> find_instructions(const std::vector<qdoc::Block>& blocks,
                                                std::string_view agent_name);
// The first of them.
std::optional<FoundInstruction> find_instruction(const std::vector<qdoc::Block>& blocks,
                                                 std::string_view agent_name);

// Whether `author` wrote the start of a Body block's text: the first character that is not
// white space carries an "author" mark with that name. The agent marks everything it writes,
// its replies included, so this tells its own paragraphs from people's even after a restart.
bool written_by(const automerge::Document& doc, std::string_view block_id, std::string_view author);

// The paragraphs addressed to the agent that the agent did not write itself, in document order:
// the instructions people gave it.
std::vector<FoundInstruction> find_people_instructions(const automerge::Document& doc,
                                                       const std::vector<qdoc::Block>& blocks,
                                                       std::string_view agent_name);

// Which instruction paragraphs were acted on, and which are waiting to settle.
class InstructionMemory {
 public:
  bool handled(const std::string& block_id) const { return handled_.contains(block_id); }

  // The settle rule: act at once when `settle` is zero; otherwise act only when the paragraph
  // was seen before with the same text at least `settle` ago. When not acting, remember the
  // text and the instant of this look.
  bool ready(const std::string& block_id, const std::string& text, Instant now, Duration settle);

  // The same test without recording anything: used when the agent looks again at a waiting
  // paragraph on a quiet tick, so a quiet room does not keep restarting the wait.
  bool settled(const std::string& block_id, const std::string& text, Instant now,
               Duration settle) const;

  // Forgets the pending entry and never acts on the block again.
  void mark_handled(const std::string& block_id);

  bool has_pending() const { return !pending_.empty(); }

  // Forgets the waiting entries of paragraphs that are no longer instructions.
  void keep_pending_only(const std::set<std::string>& block_ids);

  // Whether the paragraph was found to be the agent's own (see written_by) while it held this
  // very text. Looking up who wrote a paragraph reads its text and marks from the document; the
  // agent's replies pile up over a session and are looked at on every change, so the answer is
  // kept until the paragraph's text changes.
  bool known_own(const std::string& block_id, const std::string& text) const;
  void note_own(const std::string& block_id, const std::string& text);
  // Forgets that the paragraph was the agent's own: it is no longer addressed to the agent.
  void forget_own(const std::string& block_id) { own_.erase(block_id); }
  // Forgets the agent's own paragraphs that are no longer addressed, as `still_addressed` tells.
  template <class StillAddressed>
  void keep_own_only_where(const StillAddressed& still_addressed) {
    std::erase_if(own_, [&](const auto& entry) { return !still_addressed(entry.first); });
  }

 private:
  struct Pending {
    std::string text;
    Instant seen;
  };
  std::set<std::string> handled_;
  std::map<std::string, Pending> pending_;
  std::map<std::string, std::string> own_;  // block id -> its text when found to be the agent's
};

}  // namespace quen::agent
