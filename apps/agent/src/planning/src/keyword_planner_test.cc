/*
 * Tests choose_by_keywords and plan_by_keywords against small hand-built catalogues made with the
 * shared test_entries helpers. A parameterised table covers single-clause picks and misses over a
 * word-processor catalogue, checking either the chosen operation id and its arguments or the
 * rendered miss. Focused tests then cover how ties are broken, case and script in labels, how
 * misses render, whole-instruction planning, recipe requests, history entries, caret words and
 * equal labels in questions. Each test builds its own entries, so catalogue order, which decides
 * the order of tied labels, is fixed per test.
 */
#include "quen/agent/planning/keyword_planner.h"

#include <gtest/gtest.h>

#include "quen/agent/planning/build_catalogue.h"
#include "test_entries.h"

namespace quen::agent {
namespace {

using namespace testing_entries;

// A small word-processor-like catalogue.
std::vector<CatalogueEntry> writer_entries() {
  // Eight entries: three without parameters, rename with a text parameter, set-password with a
  // secret, set-columns with an integer, a consuming place-image, and a delete on an image
  // resource whose resource label and kind also hold "image".
  return {
      entry("word-processor.document", "insert-table", "Insert table"),
      entry("word-processor.document", "zoom-in", "Zoom in"),
      entry("word-processor.document", "zoom-out", "Zoom out"),
      with_params(entry("word-processor.document", "rename", "Rename document"),
                  {text_param("title")}),
      with_params(entry("word-processor.document", "set-password", "Set document password"),
                  {actions::ActionParam::required_param("secret", actions::ParamType::Secret,
                                                        "The password")}),
      with_params(
          entry("word-processor.document", "set-columns", "Set column count"),
          {actions::ActionParam::required_param("count", actions::ParamType::Integer, "How many")}),
      consuming(entry("word-processor.document", "place-image", "Place image")),
      entry("word-processor.image:i1", "delete", "Delete image", "Image", "word_processor.image"),
  };
}

// One row of the table: either chosen is set, with arguments as the expected JSON text, or miss is
// set.
struct KeywordCase {
  const char* name;
  const char* clause;
  // Either the chosen operation id with its arguments, or the miss rendering.
  const char* chosen;
  const char* arguments;
  const char* miss;
};

// Names each parameterised case by its name field in test output.
void PrintTo(const KeywordCase& c, std::ostream* os) { *os << c.name; }

class ChooseByKeywords : public testing::TestWithParam<KeywordCase> {};

TEST_P(ChooseByKeywords, PicksOrMisses) {
  const auto& c = GetParam();
  auto entries = writer_entries();
  auto result = choose_by_keywords(c.clause, entries);
  // A non-null chosen means a pick is expected; on failure the miss is rendered to show why.
  if (c.chosen != nullptr) {
    ASSERT_TRUE(std::holds_alternative<KeywordChoice>(result))
        << render(std::get<KeywordMiss>(result));
    const auto& choice = std::get<KeywordChoice>(result);
    EXPECT_EQ(operation_id(choice.entry), c.chosen);
    EXPECT_EQ(choice.arguments, Json::parse(c.arguments));
  } else {
    ASSERT_TRUE(std::holds_alternative<KeywordMiss>(result))
        << operation_id(std::get<KeywordChoice>(result).entry);
    EXPECT_EQ(render(std::get<KeywordMiss>(result)), c.miss);
  }
}

// Traces: only Insert table holds both "insert" and "table", so it outscores entries matching
// fewer words. "zoom" matches Zoom in and Zoom out equally. "rename to \"Q3" has no closed
// passage, so rename misses with NeedsText. set-columns has an Integer parameter, which
// takes_one_text refuses even with "3" quoted. place-image consumes content, so needs_text is
// false and it is picked with empty arguments.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseByKeywords,
    testing::Values(
        KeywordCase{"OnlyStopAndShortWords", "do it for me, ok?", nullptr, nullptr, "Nothing"},
        KeywordCase{"NoSharedWord", "water the plants", nullptr, nullptr, "Nothing"},
        // Three letters are enough, and they match inside longer labels.
        KeywordCase{"ShortWordInsideLabel", "tab", "word-processor.document#insert-table", "{}",
                    nullptr},
        KeywordCase{"EqualScoresAreAmbiguous", "zoom in please, zoom", nullptr, nullptr,
                    R"(Ambiguous(["Zoom in", "Zoom out"]))"},
        // "insert" and "table" both count for one entry only.
        KeywordCase{"MoreWordsBeatFewer", "insert a table into the document",
                    "word-processor.document#insert-table", "{}", nullptr},
        // The resource label and kind count too.
        KeywordCase{"KindCounts", "delete the image", "word-processor.image:i1#delete", "{}",
                    nullptr},
        KeywordCase{"QuotedTextFillsTheParameter", "rename it \"Q3 Plan\"",
                    "word-processor.document#rename", R"({"title": "Q3 Plan"})", nullptr},
        KeywordCase{"CurlyQuotesToo", "rename it \u201CQ3 Plan\u201D",
                    "word-processor.document#rename", R"({"title": "Q3 Plan"})", nullptr},
        KeywordCase{"TwoPassagesAreNone", "rename \"a\" or \"b\"", nullptr, nullptr,
                    R"(NeedsText("Rename document"))"},
        KeywordCase{"NoQuotesNeedsText", "rename", nullptr, nullptr,
                    R"(NeedsText("Rename document"))"},
        KeywordCase{"UnbalancedStraightQuotesIgnored", "rename to \"Q3", nullptr, nullptr,
                    R"(NeedsText("Rename document"))"},
        KeywordCase{"SecretCountsAsText", "password \"hunter2\"",
                    "word-processor.document#set-password", R"({"secret": "hunter2"})", nullptr},
        KeywordCase{"IntegerAlwaysNeedsText", "set column count \"3\"", nullptr, nullptr,
                    R"(NeedsText("Set column count"))"},
        // Produced content is bound later, so it needs no words now.
        KeywordCase{"ConsumingNeedsNoText", "place image", "word-processor.document#place-image",
                    "{}", nullptr}));

// Both entries score the same on "topic". The quote then keeps set-topic, the only one needing
// text, and its absence keeps clear, the only one that doesn't.
TEST(ChooseByKeywordsTies, QuotesDecideBetweenTextAndNoText) {
  std::vector<CatalogueEntry> entries = {
      entry("chat.channel:1", "clear", "Clear the topic", "General", "chat.channel"),
      with_params(entry("chat.channel:1", "set-topic", "Set the topic", "General", "chat.channel"),
                  {text_param("topic")}),
  };
  auto with_quotes = choose_by_keywords("topic \"Launch\"", entries);
  ASSERT_TRUE(std::holds_alternative<KeywordChoice>(with_quotes));
  EXPECT_EQ(std::get<KeywordChoice>(with_quotes).entry.action_name, "set-topic");
  EXPECT_EQ(std::get<KeywordChoice>(with_quotes).arguments, (Json{{"topic", "Launch"}}));

  auto without = choose_by_keywords("the topic", entries);
  ASSERT_TRUE(std::holds_alternative<KeywordChoice>(without));
  EXPECT_EQ(std::get<KeywordChoice>(without).entry.action_name, "clear");
  EXPECT_EQ(std::get<KeywordChoice>(without).arguments, Json::object());
}

// Neither entry has parameters, so the quoted passage fits none and both stay tied, giving an
// ambiguity rather than Nothing.
TEST(ChooseByKeywordsTies, WhenNoCandidateFitsTheQuotesAllStay) {
  std::vector<CatalogueEntry> entries = {entry("chat.channel:1", "clear", "Clear the topic"),
                                         entry("chat.channel:2", "clear", "Clear the topic too")};
  EXPECT_EQ(render(std::get<KeywordMiss>(choose_by_keywords("topic \"x\"", entries))),
            R"(Ambiguous(["Clear the topic", "Clear the topic too"]))");
}

// Five entries each match "crop" once; the list stops at kAmbiguousLabels, and the expected
// miss_text shows the labels lowered and joined by "or".
TEST(ChooseByKeywordsTies, FiveTiedListsTheFirstFourInCatalogueOrder) {
  std::vector<CatalogueEntry> entries;
  for (const char* label : {"Crop one", "Crop two", "Crop three", "Crop four", "Crop five"}) {
    entries.push_back(entry("photos.photo:1", label, label, "Photo", "photos.photo"));
  }
  auto miss = std::get<KeywordMiss>(choose_by_keywords("crop", entries));
  EXPECT_EQ(render(miss), R"(Ambiguous(["Crop one", "Crop two", "Crop three", "Crop four"]))");
  EXPECT_EQ(miss_text("Crop", miss),
            "Crop — that could mean crop one or crop two or crop three or crop four. Which one?");
}

// Two matches of one word beat one match of another, because score counts each occurrence in the
// clause.
TEST(ChooseByKeywordsTies, RepeatedWordsCountTwice) {
  std::vector<CatalogueEntry> entries = {
      entry("a.x:1", "one", "Zoom and pan"),  // "zoom" twice: 2
      entry("a.x:2", "two", "Pan and tilt"),  // "tilt": 1
  };
  auto choice = choose_by_keywords("zoom zoom tilt", entries);
  ASSERT_TRUE(std::holds_alternative<KeywordChoice>(choice));
  EXPECT_EQ(std::get<KeywordChoice>(choice).entry.action_name, "one");
}

// Covers both matching paths in score. All-ASCII labels such as "POST Message" and the kind
// "PHOTOS.Photo" are compared ignoring ASCII case, while "Öffnen", "Ferien Élan" and "ΣΟΦΊΑ" are
// lowered with the Unicode tables first.
TEST(ChooseByKeywords, LabelsMatchWhateverTheirCaseAndScript) {
  const std::vector<CatalogueEntry> entries = {
      entry("chat.channel:1", "post", "POST Message", "General", "chat.channel"),
      entry("photos.album:1", "open", "Öffnen", "Ferien Élan", "photos.album"),
      entry("photos.photo:1", "rotate", "Rotate", "Photo", "PHOTOS.Photo"),
      entry("word-processor.document", "greek", "ΣΟΦΊΑ", "Document"),
  };
  struct Case {
    const char* clause;
    const char* chosen;
  };
  // "ÖFFNEN the album" matches only if the clause's words come out lower case, and "open élan"
  // matches through the resource label rather than the action label.
  for (const Case& c :
       {Case{"post a message", "chat.channel:1#post"}, Case{"öffnen", "photos.album:1#open"},
        Case{"ÖFFNEN the album", "photos.album:1#open"}, Case{"open élan", "photos.album:1#open"},
        Case{"rotate the photo", "photos.photo:1#rotate"},
        Case{"σοφία", "word-processor.document#greek"}}) {
    auto result = choose_by_keywords(c.clause, entries);
    ASSERT_TRUE(std::holds_alternative<KeywordChoice>(result))
        << c.clause << ": " << render(std::get<KeywordMiss>(result));
    EXPECT_EQ(operation_id(std::get<KeywordChoice>(result).entry), c.chosen) << c.clause;
  }
}

// The empty span takes the early return before any rule or score runs.
TEST(ChooseByKeywords, EmptyCatalogueIsNothing) {
  EXPECT_EQ(render(std::get<KeywordMiss>(choose_by_keywords("insert table", {}))), "Nothing");
}

// A Nothing miss renders as the clause alone, while render escapes quotes inside a NeedsText
// label.
TEST(MissText, RendersEachMiss) {
  EXPECT_EQ(miss_text("do it", KeywordMiss{KeywordMiss::Nothing{}}), "do it");
  EXPECT_EQ(miss_text("rename", KeywordMiss{KeywordMiss::NeedsText{"Rename Document"}}),
            "rename — rename document needs the words to use, in quotes");
  EXPECT_EQ(render(KeywordMiss{KeywordMiss::NeedsText{"Say \"hi\""}}),
            R"(NeedsText("Say \"hi\""))");
}

// A wipe entry whose policy requires confirmation is added, to show a pick that resolve_step then
// rejects.
TEST(PlanByKeywords, OneStepPerClause) {
  ActionCatalogue catalogue;
  catalogue.entries = writer_entries();
  catalogue.entries.push_back(confirming(entry("word-processor.document", "wipe", "Wipe document"),
                                         actions::ConfirmationPolicy::confirm()));

  // split_clauses gives five clauses here, so there are five steps: a plain pick, a quoted rename,
  // an ambiguous zoom, a rejected wipe, and "fly", which matches no label.
  auto steps = plan_by_keywords(
      "insert a table, and then rename it \"Budget\" and zoom and wipe the document, then fly",
      catalogue);
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[0],
            (ResolvedStep{PlannedStep{PlannedStep::Invoke{"word-processor.document#insert-table",
                                                          Json::object(), Confirmation::none()}},
                          false}));
  EXPECT_EQ(steps[1], (ResolvedStep{PlannedStep{PlannedStep::Invoke{
                                        "word-processor.document#rename", Json{{"title", "Budget"}},
                                        Confirmation::none()}},
                                    false}));
  EXPECT_EQ(steps[2].step, (PlannedStep{PlannedStep::CannotDo{
                               "zoom — that could mean zoom in or zoom out. Which one?"}}));
  // The keyword planner never confirms, so a confirming operation ends as a rejection.
  EXPECT_EQ(
      steps[3].step,
      (PlannedStep{PlannedStep::CannotDo{"Unusable(\"Wipe document requires `confirm: true`\")"}}));
  EXPECT_EQ(steps[4].step, (PlannedStep{PlannedStep::CannotDo{"fly"}}));
}

// "place the image" scores place-image above delete, which matches only "image"; the resolved step
// is expected to carry the consuming flag.
TEST(PlanByKeywords, ConsumingStepCarriesItsFlag) {
  ActionCatalogue catalogue;
  catalogue.entries = writer_entries();
  auto steps = plan_by_keywords("place the image", catalogue);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_TRUE(steps[0].consumes_content);
}

// Text made only of separators yields no clauses, so the loop in plan_by_keywords never runs.
TEST(PlanByKeywords, NoClauseNoStep) {
  ActionCatalogue catalogue;
  catalogue.entries = writer_entries();
  EXPECT_TRUE(plan_by_keywords(", and ", catalogue).empty());
}

// The recipes on offer beside a word-processor catalogue, reached by the words people use.
struct RecipeCase {
  const char* instruction;
  PlannedStep step;
};

void PrintTo(const RecipeCase& c, std::ostream* os) {
  *os << testing_entries::case_label(c.instruction);
}

class RecipeKeywords : public testing::TestWithParam<RecipeCase> {};

// Recipe entries come first, then the writer entries, then a section entry whose resource label
// holds "draft".
TEST_P(RecipeKeywords, ReachTheRecipe) {
  ActionCatalogue catalogue;
  catalogue.entries = recipe_entries();
  for (auto& e : writer_entries()) catalogue.entries.push_back(std::move(e));
  catalogue.entries.push_back(entry("word-processor.section:h1", "align-left", "Align left",
                                    "Draft notes", "word_processor.section"));
  auto steps = plan_by_keywords(GetParam().instruction, catalogue);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].step, GetParam().step);
}

// "tabulate these" reaches the table recipe alone, because "tabulate" is both a table word and a
// conversion word. "add a table" and "insert a table" hold a table word but no list or conversion
// word, so no recipe is asked for, and scoring, which skips recipes, picks insert-table.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecipeKeywords,
    testing::Values(
        RecipeCase{"turn the bullets into a table", PlannedStep{PlannedStep::Table{}}},
        RecipeCase{"add a caption to the image", PlannedStep{PlannedStep::Caption{}}},
        RecipeCase{"give this draft headings", PlannedStep{PlannedStep::Heading{}}},
        RecipeCase{"Make the LIST above a table", PlannedStep{PlannedStep::Table{}}},
        RecipeCase{"put these bullet points in a table", PlannedStep{PlannedStep::Table{}}},
        RecipeCase{"turn these into a table please", PlannedStep{PlannedStep::Table{}}},
        RecipeCase{"convert this to a table", PlannedStep{PlannedStep::Table{}}},
        RecipeCase{"tabulate these", PlannedStep{PlannedStep::Table{}}},
        RecipeCase{"caption the photo", PlannedStep{PlannedStep::Caption{}}},
        RecipeCase{"add section headings", PlannedStep{PlannedStep::Heading{}}},
        // Outside their rule the recipes never compete with the operations.
        RecipeCase{"add a table",
                   PlannedStep{PlannedStep::Invoke{"word-processor.document#insert-table",
                                                   Json::object(), Confirmation::none()}}},
        RecipeCase{"insert a table",
                   PlannedStep{PlannedStep::Invoke{"word-processor.document#insert-table",
                                                   Json::object(), Confirmation::none()}}}));

// The history lists earlier changes under the instruction that made them; a request that does
// not ask about history is never taken by one of them.
TEST(HistoryKeywords, RepeatingARequestDoesNotPickTheRevisionNamedAfterIt) {
  ActionCatalogue catalogue;
  catalogue.entries = recipe_entries();
  for (auto& e : writer_entries()) catalogue.entries.push_back(std::move(e));
  // r1 and r2 carry the caption instruction as their resource label, and r3 carries "insert a
  // table", holding both words that Insert table's own label holds.
  for (const char* id : {"r1", "r2"}) {
    catalogue.entries.push_back(entry(std::string("word-processor.revision:") + id, "show",
                                      "Show revision", "add a caption below the picture",
                                      "word_processor.revision"));
  }
  catalogue.entries.push_back(entry("word-processor.revision:r3", "show", "Show revision",
                                    "insert a table", "word_processor.revision"));
  // The caption recipe is reached through the "caption" prefix before any scoring; repeating the
  // request checks that the pick stays the same each time.
  for (int repeat = 0; repeat < 3; ++repeat) {
    auto again = plan_by_keywords("add a caption below the picture", catalogue);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].step, PlannedStep{PlannedStep::Caption{}});
  }
  auto table = plan_by_keywords("insert a table", catalogue);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].step,
            (PlannedStep{PlannedStep::Invoke{"word-processor.document#insert-table", Json::object(),
                                             Confirmation::none()}}));

  // Asked about, the history is there to choose from.
  auto history = choose_by_keywords("show the revision", catalogue.entries);
  // "revision" is a history word, so the three revisions compete. All share "Show revision", so
  // each gets its resource label, and r1 and r2 stay identical because their resource labels are.
  ASSERT_TRUE(std::holds_alternative<KeywordMiss>(history));
  EXPECT_EQ(render(std::get<KeywordMiss>(history)),
            "Ambiguous([\"Show revision (add a caption below the picture)\", "
            "\"Show revision (add a caption below the picture)\", "
            "\"Show revision (insert a table)\"])");
}

// "This paragraph" means the paragraph the person wrote under, not a section of the document.
TEST(CaretKeywords, ThisParagraphPicksTheEditingViewsCommand) {
  std::vector<CatalogueEntry> entries = {
      entry("word-processor.section:h1", "align-right", "Align right", "Harbour report",
            "word_processor.section"),
      entry("word-processor.document", "align-right", "Align right"),
  };
  // "paragraph" is a caret word, so the tie narrows to entries of the editing view kind, and the
  // document entry is the one expected to remain.
  auto chosen = choose_by_keywords("right-align this paragraph", entries);
  ASSERT_TRUE(std::holds_alternative<KeywordChoice>(chosen))
      << render(std::get<KeywordMiss>(chosen));
  EXPECT_EQ(operation_id(std::get<KeywordChoice>(chosen).entry),
            "word-processor.document#align-right");
  // Without it the question names both, so the person can answer.
  auto asked = choose_by_keywords("align right", entries);
  // Without a caret word both stay tied, and their equal labels are told apart by "Harbour report"
  // and the document's resource label.
  ASSERT_TRUE(std::holds_alternative<KeywordMiss>(asked));
  EXPECT_EQ(miss_text("align right", std::get<KeywordMiss>(asked)),
            "align right — that could mean align right (harbour report) or align right "
            "(document). Which one?");
}

// Equal labels in a question are told apart by the resource each acts on.
TEST(AmbiguousKeywords, EqualLabelsNameTheirResource) {
  std::vector<CatalogueEntry> entries = {
      entry("word-processor.style:heading1", "toggle-bold", "Remove bold", "heading1",
            "word_processor.style"),
      entry("word-processor.style:heading2", "toggle-bold", "Remove bold", "heading2",
            "word_processor.style"),
      entry("word-processor.style:quote", "toggle-italic", "Remove italic", "quote",
            "word_processor.style"),
  };
  // "heading" is found inside heading1 and heading2 and "bold" in both labels, while the quote
  // entry matches neither, so two entries tie at 2.
  auto miss = choose_by_keywords("make the heading bold", entries);
  ASSERT_TRUE(std::holds_alternative<KeywordMiss>(miss));
  EXPECT_EQ(miss_text("make the heading bold", std::get<KeywordMiss>(miss)),
            "make the heading bold — that could mean remove bold (heading1) or remove bold "
            "(heading2). Which one?");
  // The answer the question invites picks one.
  auto answered = choose_by_keywords("remove bold from heading2", entries);
  // "heading2" adds a third match only for its own entry, so it wins 3 against 2.
  ASSERT_TRUE(std::holds_alternative<KeywordChoice>(answered));
  EXPECT_EQ(operation_id(std::get<KeywordChoice>(answered).entry),
            "word-processor.style:heading2#toggle-bold");

  // Different labels stay as they are.
  auto plain = choose_by_keywords("remove", entries);
  // All three match "remove" once; only the two identical labels get their resource appended.
  ASSERT_TRUE(std::holds_alternative<KeywordMiss>(plain));
  EXPECT_EQ(
      render(std::get<KeywordMiss>(plain)),
      "Ambiguous([\"Remove bold (heading1)\", \"Remove bold (heading2)\", \"Remove italic\"])");
}

}  // namespace
}  // namespace quen::agent
