#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "quen/agent/document/instruction.h"
#include "quen/agent/run/body_findings.h"
#include "quen/agent/run/primary_reading.h"

namespace quen::agent {

// The paragraphs of the Body addressed to the agent (see find_instructions), kept current from
// what each reading changed instead of asking every block of a long document on every look.
//
// Most of them need no look at all: the agent's replies stay addressed to it and grow in number
// over a session, and a handled paragraph is never acted on again. A look sets such a paragraph
// aside, and it is examined again only once its block changes.
class AddressedParagraphs {
 public:
  struct Paragraph {
    std::string instruction;  // for the name of the last update
    std::string text;         // the paragraph's whole text
  };
  using Update = BodyFindings<Paragraph>::Update;

  // Brings the set up to `reading`, given what changed in its Body since the last update; says
  // which paragraphs stopped being addressed (or that the set was made afresh).
  Update update(const PrimaryView& reading, const PrimaryReading::BodyChanges& changes,
                std::string_view agent_name);

  // Block id to its paragraph, in no particular order. Finding a paragraph's position in a long
  // document costs a search: the position is looked up only for those that wait to be acted on.
  const std::unordered_map<std::string, Paragraph>& paragraphs() const { return found_.all(); }
  bool contains(const std::string& block_id) const { return found_.find(block_id) != nullptr; }

  // Calls `examine(id, paragraph)` for every paragraph not set aside since its block last
  // changed (or since the set was made afresh); a paragraph for which it returns true is set
  // aside.
  template <class Examine>
  void examine(Examine&& examine) {
    std::erase_if(unsettled_, [&](const std::string& id) {
      const auto* paragraph = found_.find(id);
      return paragraph == nullptr || examine(id, *paragraph);
    });
  }
  // The paragraphs the next look examines, by block id.
  const std::unordered_set<std::string>& unsettled() const { return unsettled_; }

 private:
  BodyFindings<Paragraph> found_;
  std::unordered_set<std::string> unsettled_;  // of found_, those not set aside
  std::string name_;
};

}  // namespace quen::agent
