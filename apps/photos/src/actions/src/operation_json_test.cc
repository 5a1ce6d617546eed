/*
 * Pins the exact JSON written for several operations and checks that each listed alternative
 * survives a write-then-parse round trip in declaration order. It also checks that the parser
 * refuses shapes that match no alternative.
 */
#include <gtest/gtest.h>

#include "quen/photos/encoding.h"
#include "quen/photos/photos_operation.h"

namespace quen::photos {
namespace {

using PO = PhotosOperation;

TEST(PhotosOperationJson, UnitVariantsAreBareNamesOthersOneMemberObjects) {
  EXPECT_EQ(write_json(PO::ViewFavorites{}), R"("ViewFavorites")");
  EXPECT_EQ(write_json(PO::ViewTimeline{}), R"({"ViewTimeline":{"anchor":null}})");
  EXPECT_EQ(write_json(PO::ViewTimeline{TimelineAnchor{TimelineAnchor::Month{"2024-05"}}}),
            R"({"ViewTimeline":{"anchor":{"Month":{"month":"2024-05"}}}})");
  // An empty optional path is written as null rather than being left out.
  EXPECT_EQ(write_json(PO::ImportDirectory{std::nullopt, false}),
            R"({"ImportDirectory":{"path":null,"retain_exif_location":false}})");
  // Edits{} is written with its defaults: a crop covering the whole image and no rotation.
  EXPECT_EQ(write_json(PO::ExportEditedContent{"photos.photo:x", "abc", Edits{}}),
            R"({"ExportEditedContent":{"resource_id":"photos.photo:x","source_content":"abc",)"
            R"("edits":{"crop":{"x":0.0,"y":0.0,"w":1.0,"h":1.0},"rotate_quarters":0}}})");
  // encode carries the same JSON text as its payload, under the kind "photos.operation".
  auto encoded = encode(PO::Copy{});
  EXPECT_EQ(encoded.kind, "photos.operation");
  EXPECT_EQ(encoded.payload, R"("Copy")");
}

TEST(PhotosOperationJson, EveryVariantRoundTrips) {
  // Holds one value of each alternative in variant order. When an alternative is added, the size
  // assertion below fails until the new one is listed here.
  std::vector<PhotosOperation> all = {
      PO::View{},
      PO::ViewLibrary{},
      PO::ViewTimeline{TimelineAnchor{TimelineAnchor::Day{"2024-05-06"}}},
      PO::ViewPeople{},
      PO::ManagePeopleRecognition{},
      PO::EnablePeopleRecognition{},
      PO::AnalyzePeopleLibrary{},
      PO::ViewLibraryAnalysis{},
      PO::AnalyzeLibrary{},
      PO::PauseLibraryAnalysis{},
      PO::ResumeLibraryAnalysis{},
      PO::RetryLibraryAnalysisFailures{},
      PO::ViewFavorites{},
      PO::ViewAlbums{},
      PO::ViewPlaces{},
      PO::ViewPlace{"433000:54000:Harbour"},
      PO::ViewAlbum{"photos.album:trip"},
      PO::ViewFolder{"Trips"},
      PO::ViewPerson{"Ann"},
      PO::ViewTag{"sea"},
      PO::ViewObject{"boat"},
      PO::ViewPet{"cat"},
      PO::Open{"/pictures"},
      PO::ImportDirectory{"/pictures", true},
      PO::ImportCameraMedia{"m1", "IMG_1.jpg"},
      PO::ReindexDirectory{"/pictures", false},
      PO::Copy{},
      PO::ShareReference{"photos.photo:x"},
      PO::ExportEditedContent{"photos.photo:x", "abc", Edits{{0.25, 0.25, 0.5, 0.5}, 1}},
      PO::Save{std::nullopt},
      PO::AnalyzeText{"photos.photo:x", "en"},
      PO::AnalyzeImage{"photos.photo:x"},
  };
  ASSERT_EQ(all.size(), kPhotosOperationNames.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Confirms that the list order matches the variant order, which the name table depends on.
    EXPECT_EQ(all[i].value.index(), i);
    EXPECT_EQ(all[i].name(), kPhotosOperationNames[i]);
    auto read = parse_operation(write_json(all[i]));
    ASSERT_TRUE(read) << all[i].name() << ": " << read.error().message();
    EXPECT_EQ(*read, all[i]) << all[i].name();
  }
}

TEST(PhotosOperationJson, ReaderRefusesWrongShapes) {
  // A unit variant also reads from a one-member object whose body is null.
  EXPECT_TRUE(parse_operation(R"({"Copy":null})"));
  EXPECT_FALSE(parse_operation(R"({"Copy":{"x":1}})"));
  // A struct variant given as a bare name is refused, as are an unknown anchor name and an unknown
  // operation name.
  EXPECT_FALSE(parse_operation(R"("ViewPlace")"));
  EXPECT_FALSE(parse_operation(R"({"ViewTimeline":{"anchor":{"Year":{"year":"2024"}}}})"));
  EXPECT_FALSE(parse_operation(R"("Fly")"));
}

}  // namespace
}  // namespace quen::photos
