#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quen::agent {

// Spoken conjunctions that separate the requests of one instruction, tried in this order at each
// position: the longer forms first, so ", and then " never leaves a stray "then" behind.
inline constexpr std::array<std::string_view, 6> kConjunctions = {
    ", and then ", " and then ", ", then ", " then ", ", and ", " and "};

// Words too common to say anything about which operation is meant.
inline constexpr std::array<std::string_view, 38> kStopWords = {
    "the", "this", "that", "a",      "an",   "and",  "or",    "to",    "of", "in",
    "on",  "for",  "with", "please", "can",  "you",  "could", "would", "it", "its",
    "my",  "our",  "me",   "us",     "into", "from", "at",    "by",    "as", "is",
    "are", "be",   "do",   "does",   "make", "made", "up",    "out"};

// Cuts an instruction into clauses at conjunctions that stand outside quotes (straight quotes
// toggle, curly quotes open and close). Clauses are trimmed; empty ones are dropped.
std::vector<std::string> split_clauses(std::string_view instruction);

// The words of a clause that can pick an operation: lower-cased, cut at every character that is
// neither a letter nor a digit, at least three characters long and not a stop word. Repeats stay.
std::vector<std::string> keyword_words(std::string_view clause);

// The one passage the clause quotes, in its letter case as written; none when it quotes nothing
// or more than one passage. Unbalanced straight quotes are ignored; curly pairs still count.
std::optional<std::string> quoted_passage(std::string_view clause);

}  // namespace quen::agent
