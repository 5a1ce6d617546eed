#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quen/base/clock.h"
#include "quen/qdoc/types.h"

namespace quen::agent {

// A paragraph addressed to the agent: where it is and what it asks (lower-cased, trimmed).
struct FoundInstruction {
  size_t index = 0;
  std::string text;
};

// The first paragraph (kind exactly "paragraph") whose trimmed, lower-cased text starts with the
// agent's lower-cased name and a colon. List items, headings and cells never count.
std::optional<FoundInstruction> find_instruction(const std::vector<qdoc::Block>& blocks,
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

 private:
  struct Pending {
    std::string text;
    Instant seen;
  };
  std::set<std::string> handled_;
  std::map<std::string, Pending> pending_;
};

}  // namespace quen::agent
