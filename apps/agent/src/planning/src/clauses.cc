#include "quen/agent/planning/clauses.h"

#include <algorithm>

#include "quen/base/ascii.h"
#include "quen/base/unicode.h"

namespace quen::agent {
namespace {

constexpr std::string_view kLeftCurly = "\u201C";
constexpr std::string_view kRightCurly = "\u201D";

void push_clause(std::vector<std::string>& clauses, std::string_view text) {
  std::string_view trimmed = unicode::trim(text);
  if (!trimmed.empty()) clauses.emplace_back(trimmed);
}

}  // namespace

std::vector<std::string> split_clauses(std::string_view instruction) {
  std::vector<std::string> clauses;
  bool in_straight = false;
  bool in_curly = false;
  size_t clause_start = 0;
  size_t pos = 0;
  while (pos < instruction.size()) {
    if (!in_straight && !in_curly) {
      std::string_view rest = instruction.substr(pos);
      auto match = std::ranges::find_if(kConjunctions, [&](std::string_view conjunction) {
        return starts_with_ascii_insensitive(rest, conjunction);
      });
      if (match != kConjunctions.end()) {
        push_clause(clauses, instruction.substr(clause_start, pos - clause_start));
        pos += match->size();
        clause_start = pos;
        continue;
      }
    }
    std::string_view rest = instruction.substr(pos);
    if (rest.front() == '"') {
      in_straight = !in_straight;
    } else if (rest.starts_with(kLeftCurly)) {
      in_curly = true;
    } else if (rest.starts_with(kRightCurly)) {
      in_curly = false;
    }
    unicode::decode_next(instruction, pos);
  }
  push_clause(clauses, instruction.substr(clause_start));
  return clauses;
}

std::vector<std::string> keyword_words(std::string_view clause) {
  std::string lowered = unicode::to_lower(clause);
  std::vector<std::string> words;
  std::string word;
  size_t word_length = 0;
  auto finish_word = [&] {
    if (word_length >= 3 && std::ranges::find(kStopWords, word) == kStopWords.end()) {
      words.push_back(word);
    }
    word.clear();
    word_length = 0;
  };
  for (size_t pos = 0; pos < lowered.size();) {
    char32_t c = unicode::decode_next(lowered, pos);
    if (unicode::is_alphanumeric(c)) {
      unicode::append_utf8(word, c);
      ++word_length;
    } else {
      finish_word();
    }
  }
  finish_word();
  return words;
}

std::optional<std::string> quoted_passage(std::string_view clause) {
  std::vector<std::string_view> passages;
  auto keep = [&](std::string_view passage) {
    std::string_view trimmed = unicode::trim(passage);
    if (!trimmed.empty()) passages.push_back(trimmed);
  };

  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    size_t quote = clause.find('"', start);
    pieces.push_back(clause.substr(start, quote == std::string_view::npos ? quote : quote - start));
    if (quote == std::string_view::npos) break;
    start = quote + 1;
  }
  if (pieces.size() % 2 == 1) {
    for (size_t i = 1; i < pieces.size(); i += 2) keep(pieces[i]);
  }

  for (size_t start = 0;;) {
    size_t open = clause.find(kLeftCurly, start);
    if (open == std::string_view::npos) break;
    size_t inner = open + kLeftCurly.size();
    size_t close = clause.find(kRightCurly, inner);
    if (close == std::string_view::npos) break;
    keep(clause.substr(inner, close - inner));
    start = close + kRightCurly.size();
  }

  if (passages.size() != 1) return std::nullopt;
  return std::string(passages.front());
}

}  // namespace quen::agent
