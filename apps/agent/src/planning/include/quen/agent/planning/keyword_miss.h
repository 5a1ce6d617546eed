#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quen::agent {

// The ways one clause fails to pick an operation.
struct KeywordMiss {
  // No operation shares a word with the clause.
  struct Nothing {
    friend bool operator==(const Nothing&, const Nothing&) = default;
  };
  // Several operations match equally well: the first four of their action labels.
  struct Ambiguous {
    std::vector<std::string> labels;
    friend bool operator==(const Ambiguous&, const Ambiguous&) = default;
  };
  // The one matching operation needs words the clause does not give in quotes.
  struct NeedsText {
    std::string label;
    friend bool operator==(const NeedsText&, const NeedsText&) = default;
  };
  std::variant<Nothing, Ambiguous, NeedsText> value;
  friend bool operator==(const KeywordMiss&, const KeywordMiss&) = default;
};

// The diagnostic rendering used in task failures: `Nothing`, `Ambiguous(["a", "b"])`,
// `NeedsText("Rename")`.
std::string render(const KeywordMiss& miss);

// The text a refusal step carries for a clause that missed.
std::string miss_text(std::string_view clause, const KeywordMiss& miss);

}  // namespace quen::agent
