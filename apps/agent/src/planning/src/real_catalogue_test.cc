// The planners against the word processor's own catalogue of a real document.

#include <gtest/gtest.h>

#include "quen/agent/planning/build_catalogue.h"
#include "quen/agent/planning/catalogue_tools.h"
#include "quen/agent/planning/keyword_planner.h"
#include "quen/qdoc/id_gen.h"
#include "quen/qdoc/markdown.h"
#include "quen/qdoc/model.h"
#include "quen/wp/catalogue.h"
#include "test_entries.h"

namespace quen::agent {
namespace {

constexpr std::string_view kDraft = R"(Team offsite

Plans

We will meet in the library and plan the next quarter together.

- Alice — Design
- Bob: Build
- Carol

![A chart](https://example.org/chart.png)

Claude: turn the bullets into a table
)";

class RealCatalogue : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = "Claude";
    auto doc = qdoc::model::new_document(automerge::ActorId(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size())));
    ASSERT_TRUE(doc.has_value());
    document_ = std::move(*doc);
    auto handle = qdoc::model::open(document_);
    ASSERT_TRUE(handle.has_value()) << handle.error().message();
    auto ids = qdoc::IdGen::with_prefix("t");
    qdoc::MutCtx ctx{document_, *handle, ids};
    auto blocks = qdoc::markdown::import_after(ctx, std::nullopt, kDraft);
    ASSERT_TRUE(blocks.has_value()) << blocks.error().message();
    instruction_block_ = blocks->back();
    document_.commit();

    open_.push_back({"word-processor", wp::writer_registry(document_, instruction_block_),
                     "word-processor.document"});
    catalogue_ = build_catalogue({{}, open_, permissions_, true});
  }

  automerge::Document document_{automerge::ActorId()};
  std::string instruction_block_;
  std::vector<OpenApplication> open_;
  collab::PermissionContext permissions_ = collab::PermissionContext::from_capabilities(
      {{"Claude"}}, {{"Claude", "so.quen.word-processor", "invited"}});
  ActionCatalogue catalogue_;
};

TEST_F(RealCatalogue, OffersRecipesBesideTheDocumentsOwnOperations) {
  ASSERT_GE(catalogue_.entries.size(), 3u);
  EXPECT_EQ(operation_id(catalogue_.entries[0]), "table");
  EXPECT_EQ(operation_id(catalogue_.entries[1]), "caption");
  EXPECT_EQ(operation_id(catalogue_.entries[2]), "heading");
  EXPECT_NE(find_entry(catalogue_.entries, "word-processor.document#insert-table"), nullptr);
  EXPECT_NE(find_entry(catalogue_.entries, "chat.app#open"), nullptr);
  EXPECT_NE(find_entry(catalogue_.entries, "photos.app#open"), nullptr);
  EXPECT_EQ(find_entry(catalogue_.entries, "word-processor.app#open"), nullptr);
  EXPECT_EQ(catalogue_.open_applications, std::vector<std::string>{"word-processor"});
  EXPECT_EQ(catalogue_.resources.front().id, "word-processor.document");
}

struct RecipeCase {
  const char* instruction;
  PlannedStep step;
};

void PrintTo(const RecipeCase& c, std::ostream* os) {
  *os << testing_entries::case_label(c.instruction);
}

class RealCatalogueKeywords : public RealCatalogue,
                              public testing::WithParamInterface<RecipeCase> {};

TEST_P(RealCatalogueKeywords, ReachTheRecipe) {
  auto steps = plan_by_keywords(GetParam().instruction, catalogue_);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].step, GetParam().step);
  EXPECT_FALSE(steps[0].consumes_content);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealCatalogueKeywords,
    testing::Values(
        RecipeCase{"turn the bullets into a table", PlannedStep{PlannedStep::Table{}}},
        RecipeCase{"add a caption to the image", PlannedStep{PlannedStep::Caption{}}},
        RecipeCase{"give this draft headings", PlannedStep{PlannedStep::Heading{}}},
        RecipeCase{"make the list above a table", PlannedStep{PlannedStep::Table{}}},
        RecipeCase{"put these bullet points in a table", PlannedStep{PlannedStep::Table{}}},
        RecipeCase{"caption the photo", PlannedStep{PlannedStep::Caption{}}},
        RecipeCase{"add section headings", PlannedStep{PlannedStep::Heading{}}},
        RecipeCase{"add a table",
                   PlannedStep{PlannedStep::Invoke{"word-processor.document#insert-table",
                                                   Json::object(), Confirmation::none()}}},
        RecipeCase{"insert a table",
                   PlannedStep{PlannedStep::Invoke{"word-processor.document#insert-table",
                                                   Json::object(), Confirmation::none()}}}));

TEST_F(RealCatalogue, ModelCanListAndPlanTheRecipes) {
  ConversationState state;
  std::string listing =
      run_tool("list_operations", Json{{"search", "bullets table"}}, catalogue_, state);
  EXPECT_EQ(listing,
            "\nword-processor.document — Document (word_processor.document)\n"
            "  table — Turn the bullets above into a table\n");
  EXPECT_TRUE(state.listed.contains("table"));
  EXPECT_EQ(run_tool("describe_operation", Json{{"operation", "heading"}}, catalogue_, state),
            "heading\n"
            "  does: Structure the draft: title and section headings\n"
            "  to: Document (word_processor.document)\n"
            "  in: word-processor\n"
            "  the application says: Give a rough draft its structure: make the first line the "
            "document's title, and promote the section labels under it to headings.\n"
            "  availability: available\n"
            "  contract: permission=Write; risk=Low; confirmation=None; retry=AtMostOnce; "
            "reversible=false; execution=Immediate; result=None\n"
            "  arguments: none. Pass {}.\n"
            // Child resources without operations of their own are facts about the document.
            "  about Document: Revision history\n"
            "  about Document: Paragraph styles\n");
}

}  // namespace
}  // namespace quen::agent
