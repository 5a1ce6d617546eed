/*
 * Picks one catalogue operation per clause of an instruction by matching the clause's words
 * against each entry's labels, then turns each pick into a planned step. choose_by_keywords first
 * lets a recognised recipe request take its recipe entry. Otherwise it scores every other entry
 * and keeps the highest nonzero scorers, narrowing a tie by whether the clause quotes text and
 * whether it points at the caret; a tie that survives is reported as ambiguous. plan_by_keywords
 * runs this for each clause in order and hands each pick to resolve_step, so every clause yields
 * exactly one step: either the resolved step or a CannotDo carrying the reason.
 */
#include "quen/agent/planning/keyword_planner.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "quen/agent/planning/clauses.h"
#include "quen/agent/planning/keyword_rules.h"
#include "quen/agent/planning/resolve_step.h"
#include "quen/base/ascii.h"
#include "quen/base/unicode.h"

namespace quen::agent {
namespace {

// At most this many tied labels are listed in an ambiguity question; with five tied entries, the
// first four in catalogue order are shown.
constexpr size_t kAmbiguousLabels = 4;

// True when every byte is below 0x80, so any UTF-8 multi-byte sequence makes the text non-ASCII;
// an empty view counts as ASCII.
bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether ASCII `text`, in lower case, holds `word`.
bool holds_ignoring_ascii_case(std::string_view text, std::string_view word) {
  // Slides a window of the word's length over each offset, so "tab" is found inside "Insert table"
  // at offset 7; a word longer than the text never enters the loop and yields false.
  for (size_t at = 0; at + word.size() <= text.size(); ++at) {
    if (equals_ascii_insensitive(text.substr(at, word.size()), word)) return true;
  }
  return false;
}

// How many of the clause's words (lower case already) the entry's labels hold, in lower case.
// Every entry is scored for every clause, and most labels are plain ASCII, whose lower case
// needs neither the Unicode tables nor a copy; the others are lowered once here.
size_t score(const CatalogueEntry& entry, const std::vector<std::string>& words) {
  // Each label is a view into the entry; lowered is filled only for non-ASCII labels, and ascii
  // starts true so the common case skips the copy.
  struct Label {
    std::string_view text;
    bool ascii;
    std::string lowered;
  };
  Label labels[] = {{entry.action_label, true, {}},
                    {entry.resource_label, true, {}},
                    {entry.resource_kind, true, {}}};
  for (auto& label : labels) {
    if (is_ascii(label.text)) continue;
    label.ascii = false;
    label.lowered = unicode::to_lower(label.text);
  }
  // Counts occurrences, not distinct words: a word repeated in the clause adds one each time,
  // while a word found in several labels of the same entry still adds only one.
  return std::ranges::count_if(words, [&](const std::string& word) {
    return std::ranges::any_of(labels, [&](const Label& label) {
      return label.ascii ? holds_ignoring_ascii_case(label.text, word)
                         : label.lowered.find(word) != std::string::npos;
    });
  });
}

// An entry needs words from the clause when it has parameters and does not take produced content;
// a consuming entry never needs quoted text, whatever its parameters.
bool needs_text(const CatalogueEntry& entry) {
  return !entry.params.empty() && !entry.consumes_content();
}

// Only a single Text or Secret parameter can be filled from one quoted passage; an Integer
// parameter or a second parameter leaves the entry needing text.
bool takes_one_text(const CatalogueEntry& entry) {
  return entry.params.size() == 1 && (entry.params.front().type == actions::ParamType::Text ||
                                      entry.params.front().type == actions::ParamType::Secret);
}

}  // namespace

std::variant<KeywordChoice, KeywordMiss> choose_by_keywords(
    std::string_view clause, std::span<const CatalogueEntry> entries) {
  const std::vector<std::string> words = keyword_words(clause);
  if (words.empty() || entries.empty()) return KeywordMiss{KeywordMiss::Nothing{}};

  // A recipe answers the requests its rule recognises, and only those.
  const std::optional<std::string_view> recipe = recipe_asked_for(words);
  // If the rule names a recipe but no recipe entry has that action name, the clause falls through
  // to ordinary scoring, where recipes are skipped.
  if (recipe) {
    auto asked = std::ranges::find_if(entries, [&](const CatalogueEntry& entry) {
      return entry.transport.kind == Transport::Kind::Recipe && entry.action_name == *recipe;
    });
    if (asked != entries.end()) return KeywordChoice{*asked, Json::object()};
  }
  const bool history = asks_about_history(words);

  size_t best = 0;
  std::vector<const CatalogueEntry*> candidates;
  for (const auto& entry : entries) {
    if (entry.transport.kind == Transport::Kind::Recipe) continue;
    // History entries are dropped unless the clause uses a history word, so a revision whose label
    // repeats an earlier instruction cannot tie with or beat the operation that instruction names.
    if (!history && is_history_kind(entry.resource_kind)) continue;
    size_t entry_score = score(entry, words);
    // Zero scores never become candidates; a higher score restarts the list and an equal one joins
    // it, so a tie keeps catalogue order.
    if (entry_score == 0 || entry_score < best) continue;
    if (entry_score > best) {
      best = entry_score;
      candidates.clear();
    }
    candidates.push_back(&entry);
  }
  if (candidates.empty()) return KeywordMiss{KeywordMiss::Nothing{}};

  const std::optional<std::string> quoted = quoted_passage(clause);
  // Among tied candidates, a quoted passage favours entries that need text and its absence favours
  // those that don't; if none fit, all stay, leaving the tie to the next filter.
  if (candidates.size() > 1) {
    std::vector<const CatalogueEntry*> fitting;
    std::ranges::copy_if(candidates, std::back_inserter(fitting), [&](const CatalogueEntry* entry) {
      return needs_text(*entry) == quoted.has_value();
    });
    if (!fitting.empty()) candidates = std::move(fitting);
  }
  // A caret word prefers entries of the editing view kind; again, an empty result keeps the whole
  // tie.
  if (candidates.size() > 1 && points_at_the_caret(words)) {
    std::vector<const CatalogueEntry*> here;
    std::ranges::copy_if(candidates, std::back_inserter(here), [](const CatalogueEntry* entry) {
      return entry->resource_kind == kEditingViewKind;
    });
    if (!here.empty()) candidates = std::move(here);
  }
  if (candidates.size() > 1) {
    KeywordMiss::Ambiguous ambiguous;
    const size_t shown = std::min(candidates.size(), kAmbiguousLabels);
    for (size_t i = 0; i < shown; ++i) {
      ambiguous.labels.push_back(candidates[i]->action_label);
    }
    // Equal labels answer nothing ("remove bold or remove bold"): each of those says which
    // resource it acts on, so the person can name the one they mean.
    for (size_t i = 0; i < shown; ++i) {
      // Only the shown candidates are compared, so a label counts as repeated only when another
      // listed label is identical; two "Remove bold" entries become "Remove bold (heading1)" and
      // "Remove bold (heading2)".
      const bool repeated =
          std::count_if(candidates.begin(), candidates.begin() + shown,
                        [&](const CatalogueEntry* other) {
                          return other->action_label == candidates[i]->action_label;
                        }) > 1;
      if (repeated) {
        ambiguous.labels[i] =
            fmt::format("{} ({})", candidates[i]->action_label, candidates[i]->resource_label);
      }
    }
    return KeywordMiss{std::move(ambiguous)};
  }

  const CatalogueEntry& chosen = *candidates.front();
  if (!needs_text(chosen)) return KeywordChoice{chosen, Json::object()};
  // A single text or secret parameter takes the quoted passage under its name, e.g. {"title": "Q3
  // Plan"}; with no quote, or a parameter a quote cannot fill, the miss names the action so the
  // person can supply the words.
  if (takes_one_text(chosen) && quoted) {
    return KeywordChoice{chosen, Json{{chosen.params.front().name, *quoted}}};
  }
  return KeywordMiss{KeywordMiss::NeedsText{chosen.action_label}};
}

std::vector<ResolvedStep> plan_by_keywords(std::string_view instruction,
                                           const ActionCatalogue& catalogue) {
  std::vector<ResolvedStep> steps;
  // A clause that misses or fails to resolve still yields a CannotDo step with a false flag, which
  // keeps the steps aligned one to one with the clauses.
  for (const std::string& clause : split_clauses(instruction)) {
    auto choice = choose_by_keywords(clause, catalogue.entries);
    if (const auto* miss = std::get_if<KeywordMiss>(&choice)) {
      steps.push_back({PlannedStep{PlannedStep::CannotDo{miss_text(clause, *miss)}}, false});
      continue;
    }
    auto& chosen = std::get<KeywordChoice>(choice);
    // resolve_step receives the chosen entry's operation id, the clause and the arguments filled
    // here, and can still reject the pick, as it does for an operation that requires confirmation.
    auto resolved = resolve_step(operation_id(chosen.entry), clause, std::move(chosen.arguments),
                                 catalogue.entries);
    if (resolved) {
      steps.push_back(std::move(*resolved));
    } else {
      steps.push_back({PlannedStep{PlannedStep::CannotDo{render(resolved.error())}}, false});
    }
  }
  return steps;
}

}  // namespace quen::agent
