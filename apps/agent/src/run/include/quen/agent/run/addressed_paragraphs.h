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

 private:
  // Block id to the instruction its paragraph holds, for `name_`.
  std::map<std::string, std::string> instructions_;
  std::string name_;
};

}  // namespace quen::agent
