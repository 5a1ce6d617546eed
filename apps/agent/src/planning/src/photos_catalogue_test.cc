// The planners and the catalogue tools against the photo library's own catalogue.

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "quen/agent/planning/build_catalogue.h"
#include "quen/agent/planning/catalogue_tools.h"
#include "quen/agent/planning/keyword_planner.h"
#include "quen/photos/catalogue.h"
#include "quen/photos/encoding.h"

namespace quen::agent {
namespace {

// One of everything: an open, edited image; a favorite with a person, a folder and a tag; a
// photograph with a location, a capture time and an analysis; an album.
photos::PhotoLibrary described_library() {
  photos::PhotoLibrary library;
  auto add = [&](std::string name, std::string content) {
    auto photo = photos::new_photo({"", name, 1200, 800, content});
    library.photos.push_back(std::move(photo));
    return &library.photos.back();
  };
  auto* harbour = add("harbour.jpg", "c-harbour");
  harbour->favorite = true;
  harbour->people = {"Ana"};
  harbour->folder = "Trips";
  harbour->tags = {"sunset"};
  auto* dune = add("dune.jpg", "c-dune");
  dune->captured_at = "2024-05-06T10:00:00Z";
  dune->location =
      photos::PhotoLocation{43.3, 5.37, "Old port", photos::LocationProvenance{"exif", "shared"}};
  photos::ImageAnalysis analysis;
  analysis.ocr_text = "EXIT";
  analysis.description = "A dog on a boat";
  analysis.objects = {"boat"};
  analysis.pets = {"dog"};
  analysis.provenance = {"local-ocr", "engine", "model", "r1", "fra", "c-dune", "shared"};
  dune->analysis = analysis;
  library.albums = {{"photos.album:trip", "Trip", {library.photos[0].id}}};
  return library;
}

class PhotosCatalogue : public testing::Test {
 protected:
  void SetUp() override {
    photos::PhotosCatalogueInput input;
    input.library = &library_;
    input.image = photos::OpenImage{"/home/ana/harbour.jpg", "harbour.jpg", 1200, 800, "c-open"};
    input.edits = photos::Edits{photos::Rect01{0, 0, 1, 0.5}, 1};
    actions::ActionRegistry registry;
    registry.add_resources(photos::build_photos_resources(input));
    photos::register_photos_kinds(registry);
    open_.push_back({"photos", std::move(registry), std::nullopt});
    catalogue_ = build_catalogue({{}, open_, permissions_, false});
  }

  photos::PhotoLibrary library_ = described_library();
  std::vector<OpenApplication> open_;
  collab::PermissionContext permissions_ = collab::PermissionContext::from_capabilities(
      {{"Claude"}}, {{"Claude", "so.quen.word-processor", "invited"}});
  ActionCatalogue catalogue_;
  ConversationState state_;
};

TEST_F(PhotosCatalogue, EveryOperationDescribesItselfAsReviewed) {
  std::string described;
  for (const auto& entry : catalogue_.entries) {
    if (entry.application != "photos") continue;
    described += run_tool("describe_operation", Json{{"operation", operation_id(entry)}},
                          catalogue_, state_);
    described += "\n";
  }
  const std::string path = std::string(QUEN_SOURCE_DIR) +
                           "/apps/agent/src/planning/src/testdata/photos_describe_operation.txt";
  if (std::getenv("QUEN_UPDATE_GOLDEN")) std::ofstream(path) << described;
  std::ifstream golden(path);
  ASSERT_TRUE(golden) << path;
  std::stringstream expected;
  expected << golden.rdbuf();
  EXPECT_EQ(described, expected.str());
}

TEST_F(PhotosCatalogue, ListsByKindAndBySearch) {
  const std::string by_kind =
      run_tool("list_operations", Json{{"kind", "photos.album"}}, catalogue_, state_);
  EXPECT_EQ(by_kind,
            "\nphotos.album:trip — Trip (photos.album)\n"
            "  photos.album:trip#open — Open album\n"
            "  photos.album:trip#remove — Remove album\n"
            "  photos.album:trip#rename — Rename album; takes 1 structured argument (ask "
            "`describe_operation` for the schema)\n"
            "  photos.album:trip#set-membership — Set album membership; takes 1 structured "
            "argument (ask `describe_operation` for the schema)\n"
            "  photos.album:trip#save — Save album; takes 2 structured arguments (ask "
            "`describe_operation` for the schema)\n");
  const std::string searched =
      run_tool("list_operations", Json{{"search", "ALBUM create"}}, catalogue_, state_);
  EXPECT_EQ(searched,
            "\nphotos.library — Photo library (photos.library)\n"
            "  photos.library#create-album — Create album; takes 3 structured arguments (ask "
            "`describe_operation` for the schema)\n");
  EXPECT_TRUE(state_.listed.contains("photos.library#create-album"));
  // The unavailable analysis says so in the listing.
  const std::string analysis =
      run_tool("list_operations", Json{{"search", "analyze image locally"}}, catalogue_, state_);
  EXPECT_NE(analysis.find("photos.photo:c-dune#analyze-image — Analyze image locally; currently "
                          "unavailable: No verified local image-analysis model is ready."),
            std::string::npos)
      << analysis;
}

TEST_F(PhotosCatalogue, KeywordsFindAPhotographByItsFileName) {
  auto steps = plan_by_keywords("mark harbour.jpg as a favorite", catalogue_);
  ASSERT_EQ(steps.size(), 1u);
  const auto* invoke = steps[0].step.get<PlannedStep::Invoke>();
  ASSERT_NE(invoke, nullptr);
  EXPECT_EQ(invoke->operation, "photos.photo:c-harbour#favorite");
  EXPECT_EQ(invoke->arguments, Json::object());
}

TEST_F(PhotosCatalogue, KeywordsNeverSupplyTheArgumentsOfAFolderImport) {
  auto steps = plan_by_keywords("import the photo folder \"/home/ana/Pictures\"", catalogue_);
  ASSERT_EQ(steps.size(), 1u);
  const auto* cannot = steps[0].step.get<PlannedStep::CannotDo>();
  ASSERT_NE(cannot, nullptr);
  EXPECT_EQ(cannot->text,
            "import the photo folder \"/home/ana/Pictures\" — import photo folder needs the words "
            "to use, in quotes");
}

}  // namespace
}  // namespace quen::agent
