#include <gtest/gtest.h>

#include <fstream>

#include "photos_room.h"
#include "quen/base/content_hash.h"
#include "quen/photos/library.h"

namespace quen::room {
namespace {

const std::filesystem::path kExamples = std::filesystem::path(QUEN_SOURCE_DIR) / "examples/photos";

std::string file_hash(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return hash_bytes(bytes);
}

TEST(PhotosRoom, DescriptionBecomesALibraryOfRealImagesNamedByTheirContent) {
  auto doc = photos_from_description("host", kExamples / "library.json");
  ASSERT_TRUE(doc) << doc.error().message();
  auto library = photos::read_library(*doc);
  ASSERT_EQ(library.photos.size(), 3u);
  const auto& harbour = library.photos[0];
  EXPECT_EQ(harbour.image.name, "harbour.png");
  EXPECT_EQ(harbour.image.width, 16u);
  EXPECT_EQ(harbour.image.height, 12u);
  EXPECT_EQ(harbour.image.content, file_hash(kExamples / "harbour.png"));
  EXPECT_EQ(harbour.id, "photos.photo:" + file_hash(kExamples / "harbour.png"));
  EXPECT_EQ(harbour.location->label, "Old harbour");
  ASSERT_EQ(library.albums.size(), 1u);
  EXPECT_EQ(library.albums[0].photo_ids,
            (std::vector<std::string>{harbour.id, library.photos[1].id}));

  const std::string summary = photos_summary(*doc);
  EXPECT_NE(summary.find("photo library: 3 photographs, 1 album"), std::string::npos) << summary;
  EXPECT_NE(summary.find("* sunset.png (12x16)  folder: Trips  tags: sunset"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("album Trip: harbour.png, sunset.png"), std::string::npos) << summary;
}

TEST(PhotosRoom, SavedDocumentsMustHoldALibrary) {
  HostOptions options;
  options.app = std::string(kPhotosApp);
  options.load = std::filesystem::temp_directory_path() / "quen-photos-room-test.bin";
  automerge::Document other;
  (void)other.put(automerge::ObjId::root(), automerge::Prop(std::string("seeded")), true);
  auto bytes = other.save();
  std::ofstream(*options.load, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  auto refused = photos_starting_document(options);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the saved document holds no photo library");

  auto described = photos_from_description("host", kExamples / "library.json");
  ASSERT_TRUE(described);
  bytes = described->save();
  std::ofstream(*options.load, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  auto hosted = photos_starting_document(options);
  ASSERT_TRUE(hosted) << hosted.error().message();
  EXPECT_EQ(photos::read_library(hosted->doc()).photos.size(), 3u);
  std::filesystem::remove(*options.load);

  options.load.reset();
  auto empty = photos_starting_document(options);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(photos::holds_photo_library(empty->doc()));
}

}  // namespace
}  // namespace quen::room
