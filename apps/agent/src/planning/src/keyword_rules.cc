/*
 * Word lists and small predicates that classify a clause's keywords for the planner: which recipe,
 * if any, the words ask for, whether they ask about history or point at the caret, and whether a
 * resource kind is a history kind. Matching is exact on whole words, except for the caption rule,
 * which matches a prefix.
 */
#include "quen/agent/planning/keyword_rules.h"

#include <algorithm>
#include <array>

namespace quen::agent {
namespace {

using Words = std::span<const std::string>;

// Exact, case-sensitive comparison, so these lists match only words that are already lower case.
bool has_any(Words words, std::span<const std::string_view> wanted) {
  return std::ranges::any_of(words, [&](const std::string& word) {
    return std::ranges::find(wanted, word) != wanted.end();
  });
}

// One prefix covers "caption", "captions" and "captioned" alike.
bool has_prefix(Words words, std::string_view prefix) {
  return std::ranges::any_of(words,
                             [&](const std::string& word) { return word.starts_with(prefix); });
}

constexpr std::array<std::string_view, 3> kTable = {"table", "tables", "tabulate"};
// Asking to turn something into a table ("turn these into a table") means what is already
// there, which right above an instruction is its list; an empty table is asked for with "add"
// or "insert".
constexpr std::array<std::string_view, 4> kConversionWords = {"turn", "convert", "transform",
                                                              "tabulate"};
constexpr std::array<std::string_view, 7> kListWords = {"bullet", "bullets", "bulleted", "list",
                                                        "lists",  "points",  "items"};
constexpr std::array<std::string_view, 4> kHeadings = {"heading", "headings", "headers", "titles"};
constexpr std::array<std::string_view, 6> kDraftWords = {"draft",    "section", "sections",
                                                         "document", "drafts",  "structure"};
constexpr std::array<std::string_view, 2> kStructure = {"structure", "restructure"};
constexpr std::array<std::string_view, 2> kDraft = {"draft", "drafts"};
constexpr std::array<std::string_view, 11> kHistoryWords = {
    "revision", "revisions", "version", "versions", "history", "historical",
    "undo",     "redo",      "revert",  "restore",  "rollback"};

constexpr std::array<std::string_view, 4> kCaretWords = {"paragraph", "here", "line", "sentence"};

}  // namespace

// Rules are tried in order: table, then caption, then heading. "tabulate" sits in both kTable and
// kConversionWords, so it satisfies the table rule alone, while "add a table" has no list or
// conversion word and asks for no recipe.
std::optional<std::string_view> recipe_asked_for(Words words) {
  if (has_any(words, kTable) && (has_any(words, kListWords) || has_any(words, kConversionWords))) {
    return "table";
  }
  if (has_prefix(words, "caption")) return "caption";
  if (has_any(words, kHeadings) && has_any(words, kDraftWords)) return "heading";
  // A second route to headings, e.g. "restructure the draft".
  if (has_any(words, kStructure) && has_any(words, kDraft)) return "heading";
  return std::nullopt;
}

bool asks_about_history(Words words) { return has_any(words, kHistoryWords); }

bool points_at_the_caret(Words words) { return has_any(words, kCaretWords); }

// Compared exactly against the two revision kinds; any other string is not a history kind.
bool is_history_kind(std::string_view resource_kind) {
  return resource_kind == "word_processor.revisions" || resource_kind == "word_processor.revision";
}

}  // namespace quen::agent
