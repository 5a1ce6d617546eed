#include "quen/agent/planning/clauses.h"

#include <gtest/gtest.h>

#include "test_entries.h"

namespace quen::agent {
namespace {

using Clauses = std::vector<std::string>;

struct SplitCase {
  const char* instruction;
  Clauses clauses;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << testing_entries::case_label(c.instruction);
}

class SplitClauses : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitClauses, CutsAtConjunctionsOutsideQuotes) {
  EXPECT_EQ(split_clauses(GetParam().instruction), GetParam().clauses);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitClauses,
    testing::Values(SplitCase{"insert a table", {"insert a table"}},
                    SplitCase{"insert a table, and then zoom in.", {"insert a table", "zoom in."}},
                    SplitCase{"insert a table and then zoom in.", {"insert a table", "zoom in."}},
                    SplitCase{"insert a table, then zoom in", {"insert a table", "zoom in"}},
                    SplitCase{"insert a table then zoom in", {"insert a table", "zoom in"}},
                    SplitCase{"insert a table, and zoom in", {"insert a table", "zoom in"}},
                    SplitCase{"insert a table and zoom in", {"insert a table", "zoom in"}},
                    // Capitals in a conjunction match too.
                    SplitCase{"insert a table AND THEN zoom in", {"insert a table", "zoom in"}},
                    SplitCase{"insert a table And zoom in", {"insert a table", "zoom in"}},
                    // A conjunction needs its surrounding spaces: "candy" and "andes" are words.
                    SplitCase{"handle the candy", {"handle the candy"}},
                    // Quoted conjunctions never split, in straight or curly quotes.
                    SplitCase{"rename it \"salt and pepper\"", {"rename it \"salt and pepper\""}},
                    SplitCase{"rename it \u201Csalt and pepper\u201D and zoom in",
                              {"rename it \u201Csalt and pepper\u201D", "zoom in"}},
                    // An unclosed straight quote shields the rest of the instruction.
                    SplitCase{"say \"a and b", {"say \"a and b"}},
                    // A right curly quote without a left one changes nothing.
                    SplitCase{"a\u201D and b", {"a\u201D", "b"}}, SplitCase{", and ", {}},
                    SplitCase{"", {}}, SplitCase{" and  and zoom in", {"zoom in"}},
                    SplitCase{"  bold  and   italic  ", {"bold", "italic"}},
                    SplitCase{"zoom in and then zoom out and reset",
                              {"zoom in", "zoom out", "reset"}}));

TEST(KeywordWords, KeepsLongNonStopWordsWithRepeats) {
  EXPECT_EQ(keyword_words("Turn the bullets into a TABLE, table!"),
            (Clauses{"turn", "bullets", "table", "table"}));
  // Two-letter words are never kept; stop words of any length are dropped.
  EXPECT_EQ(keyword_words("go to it, please do so"), Clauses{});
  // Letters and digits of any script count; punctuation cuts.
  EXPECT_EQ(keyword_words("Größe-Änderung 2024 ab12"),
            (Clauses{"größe", "änderung", "2024", "ab12"}));
  EXPECT_EQ(keyword_words("tab"), Clauses{"tab"});
}

struct QuoteCase {
  const char* clause;
  std::optional<std::string> passage;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << testing_entries::case_label(c.clause); }

class QuotedPassage : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuotedPassage, FindsExactlyOnePassage) {
  EXPECT_EQ(quoted_passage(GetParam().clause), GetParam().passage);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedPassage,
    testing::Values(QuoteCase{"rename to \"Q3 Plan\"", "Q3 Plan"},
                    QuoteCase{"rename to \u201C  Mixed Case \u201D now", "Mixed Case"},
                    QuoteCase{"no quotes", std::nullopt},
                    QuoteCase{"\"one\" and \"two\"", std::nullopt},
                    QuoteCase{"\"one\" and \u201Ctwo\u201D", std::nullopt},
                    // An empty or blank passage is not a passage.
                    QuoteCase{"\"  \" and \"x\"", "x"},
                    // Unbalanced straight quotes are ignored, a curly pair still counts.
                    QuoteCase{"it's 5\" wide, call it \u201Cwide\u201D", "wide"},
                    QuoteCase{"\"a\" \"b", std::nullopt},
                    QuoteCase{"\u201Cunclosed", std::nullopt}));

}  // namespace
}  // namespace quen::agent
