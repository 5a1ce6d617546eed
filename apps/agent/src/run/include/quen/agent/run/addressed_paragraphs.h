#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quen/agent/document/instruction.h"
#include "quen/agent/run/primary_reading.h"

namespace quen::agent {

// The paragraphs of the Body addressed to the agent (see find_instructions), kept current from
// what each reading changed instead of asking every block of a long document on every look.
class AddressedParagraphs {
 public:
  // Brings the set up to `reading`, given what changed in its Body since the last update.
  void update(const PrimaryView& reading, const PrimaryReading::BodyChanges& changes,
              std::string_view agent_name);

  // The addressed paragraphs of `reading` in document order, as find_instructions gives them;
  // `reading` must be the one the last update brought the set up to. The instruction of a
  // paragraph is taken out when the paragraph changes, not on every look: the agent's replies
  // stay addressed to it and grow in number over a session.
  std::vector<FoundInstruction> found(const PrimaryView& reading,
                                      std::string_view agent_name) const;

  struct Paragraph {
    std::string instruction;  // for the name of the last update
    std::string text;         // the paragraph's whole text
  };
  // Block id to its paragraph, in no particular order. Finding a paragraph's position in a long
  // document costs a search, and most addressed paragraphs (the agent's replies, handled ones)
  // are only checked by id and text on each look.
  const std::map<std::string, Paragraph>& paragraphs() const { return instructions_; }
  bool contains(const std::string& block_id) const { return instructions_.contains(block_id); }

 private:
  std::map<std::string, Paragraph> instructions_;
  std::string name_;
};

}  // namespace quen::agent
