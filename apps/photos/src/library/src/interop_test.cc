// The photo library against the reference CRDT library (Node): a library it writes in this
// layout reads here as the same records, and what we write loads there with the layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "quen/base/content_hash.h"
#include "quen/base/json.h"
#include "quen/photos/library.h"
#include "quen/photos/records_json.h"
#include "quen/test_support/reference_script.h"

namespace quen::photos {
namespace {

namespace fs = std::filesystem;

// The reference script run by the fixture below; `QUEN_SOURCE_DIR` must be defined at build time.
const fs::path kScript = fs::path(QUEN_SOURCE_DIR) / "apps" / "photos" / "src" / "library" /
                         "interop" / "photos_layout.cjs";

class PhotosInterop : public quen::test_support::ReferenceScriptTest {
 protected:
  PhotosInterop() : ReferenceScriptTest(kScript) {}
};

TEST_F(PhotosInterop, ALibraryWrittenByTheReferenceReadsAsTheSameRecords) {
  const fs::path file = dir_ / "library.automerge";
  // The reference writes the document to `file` and prints, as JSON text, the library it wrote.
  auto expected_text = node("write", file);
  ASSERT_TRUE(expected_text);
  auto expected = read_json_text<PhotoLibrary>(*expected_text);
  ASSERT_TRUE(expected) << expected.error().message() << "\n" << *expected_text;

  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  auto doc = automerge::Document::load(bytes);
  ASSERT_TRUE(doc) << doc.error().message;
  // Both sides go through `to_json_text`, so the comparison follows one field order and treats
  // absent values alike.
  EXPECT_EQ(to_json_text(read_library(*doc)), to_json_text(*expected));
}

TEST_F(PhotosInterop, OurLibraryLoadsInTheReferenceWithTheLayout) {
  automerge::Document doc;
  // Giving each image content makes `new_photo` build content-based ids.
  auto a = new_photo({"/p/a.jpg", "a.jpg", 4, 3, hash_bytes(std::string_view("a"))});
  auto b = new_photo({"/p/b.jpg", "b.jpg", 4, 3, hash_bytes(std::string_view("b"))});
  a.people = {"Ann"};
  a.folder = "Trips";
  a.favorite = true;
  // The first write and commit lay out the library; the second write below then changes a person,
  // drops `b` and adds an album over that existing layout.
  write_library(doc, PhotoLibrary{{a, b}, {}});
  doc.commit();
  auto library = read_library(doc);
  library.photos[0].people = {"Bea"};
  library.photos.pop_back();
  library.albums.push_back(Album{"photos.album:trip", "Trip", {a.id}});
  write_library(doc, library);
  doc.commit();

  const fs::path file = dir_ / "ours.automerge";
  auto bytes = doc.save();
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  auto seen_text = node("check", file);
  ASSERT_TRUE(seen_text);
  auto seen = parse_json(*seen_text);
  ASSERT_TRUE(seen) << *seen_text;
  const Json& s = *seen;
  EXPECT_EQ(s["keys"].size(), 21u) << *seen_text;
  // After `b` is dropped, the order list still names it; its removal shows only in
  // `removed_photos`.
  EXPECT_EQ(s["photo_order"], Json::array({a.id, b.id}));
  EXPECT_EQ(s["album_order"], Json::array({"photos.album:trip"}));
  EXPECT_EQ(s["photo_core"][a.id], to_json_text(a.image));
  EXPECT_EQ(s["photo_favorite"][a.id], "true");
  EXPECT_EQ(s["photo_folder"][a.id], "\"Trips\"");
  // Per-photograph values are stored as JSON text, so `b`'s absent folder is the text null.
  EXPECT_EQ(s["photo_folder"][b.id], "null");
  EXPECT_EQ(s["photo_people"][a.id], Json::array({"Bea"}));
  EXPECT_EQ(s["removed_photos"][b.id], true);
  EXPECT_EQ(s["albums"]["photos.album:trip"]["photo_ids"], quen::to_json_text(Json::array({a.id})));
  // The people index is keyed by a prefix plus the hash of the label. After Ann is replaced, Bea
  // is carried by one photograph.
  EXPECT_EQ(s["metadata_people"]["photos.person:" + hash_bytes(std::string_view("Bea"))],
            R"({"label":"Bea","count":1})");
}

}  // namespace
}  // namespace quen::photos
