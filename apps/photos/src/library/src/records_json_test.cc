/*
 * Checks the JSON form of the photo records. The writer emits members in declaration order, uses
 * null for empty optionals and always writes a fraction on doubles. Written records read back
 * equal to what was written. The reader also accepts a positional array form, ignores unknown
 * members and rejects missing required fields, out-of-range sizes and non-JSON text. Last,
 * photograph ids take the content hash over the path.
 */
#include <gtest/gtest.h>

#include "quen/photos/records_json.h"

namespace quen::photos {
namespace {

AnalysisProvenance provenance() {
  // Fills all seven provenance members, including an empty one and a 64-character text, so the
  // round trip covers each.
  return {"local-ocr", "quen-ocr", "m", "", "en", std::string(64, 'a'), "shared"};
}

TEST(PhotoRecordsJson, WritesEveryMemberInOrderWithNullForNone) {
  OpenImage image{"/p/a.jpg", "a.jpg", 4, 3, std::nullopt};
  EXPECT_EQ(to_json_text(image),
            R"({"path":"/p/a.jpg","name":"a.jpg","width":4,"height":3,"content":null})");

  LibraryPhoto photo = new_photo(image);
  // No content, so new_photo derives the id from the path, and the collections start empty.
  EXPECT_EQ(to_json_text(photo),
            R"({"id":"photos.photo:path:/p/a.jpg","image":{"path":"/p/a.jpg","name":"a.jpg",)"
            R"("width":4,"height":3,"content":null},"favorite":false,"folder":null,"people":[],)"
            R"("tags":[],"captured_at":null,"location":null,"analysis":null})");

  PhotoLocation location{1.5, -2, "Harbour", {"user", "shared"}};
  // An integral -2 is still written as -2.0.
  EXPECT_EQ(to_json_text(location), R"({"latitude":1.5,"longitude":-2.0,"label":"Harbour",)"
                                    R"("provenance":{"source":"user","scope":"shared"}})");
  // A default Rect01 covers the whole image, 0,0 to 1,1.
  EXPECT_EQ(to_json_text(Rect01{}), R"({"x":0.0,"y":0.0,"w":1.0,"h":1.0})");
  EXPECT_EQ(to_json_text(MetadataIndexEntry{"Ann", 2}), R"({"label":"Ann","count":2})");
}

TEST(PhotoRecordsJson, ReadsBackWhatItWrites) {
  // Empty path but a content hash, so the id comes from the hash.
  LibraryPhoto photo = new_photo({"", "b.png", 10, 20, std::string(64, 'b')});
  photo.favorite = true;
  photo.folder = "Trips";
  photo.people = {"Ann", "Bea"};
  photo.tags = {"sunset"};
  photo.captured_at = "2024-05-06T07:08:09Z";
  // Boundary coordinates and a missing label have to survive the round trip.
  photo.location = PhotoLocation{90, -180, std::nullopt, {"exif", "shared"}};
  ImageAnalysis analysis;
  analysis.ocr_text = "EXIT";
  analysis.objects = {"boat"};
  analysis.provenance = provenance();
  analysis.ocr_provenance = provenance();
  photo.analysis = analysis;
  PhotoLibrary library{{photo}, {Album{"photos.album:trip", "Trip", {photo.id}}}};
  auto read = read_json_text<PhotoLibrary>(to_json_text(library));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, library);
}

TEST(PhotoRecordsJson, ReaderTakesArrayFormIgnoresUnknownMembersAndNeedsRequiredFields) {
  // The array form is positional in member order, and null stands for the empty content.
  auto array_form = read_json_text<OpenImage>(R"(["/p","n",1,2,null])");
  ASSERT_TRUE(array_form) << array_form.error().message();
  EXPECT_EQ(*array_form, (OpenImage{"/p", "n", 1, 2, std::nullopt}));

  auto extra = read_json_text<Album>(R"({"id":"photos.album:a","name":"A","photo_ids":[],"x":1})");
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->name, "A");

  auto missing_optional =
      read_json_text<OpenImage>(R"({"path":"","name":"n","width":1,"height":2})");
  ASSERT_TRUE(missing_optional);
  EXPECT_FALSE(missing_optional->content);

  // Dropping the required name fails, naming the field in the error.
  auto missing = read_json_text<Album>(R"({"id":"photos.album:a","photo_ids":[]})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "missing field `name`");

  // 4294967296 is one past the u32 range, so the size reader turns the record away.
  EXPECT_FALSE(
      read_json_text<OpenImage>(R"({"path":"","name":"n","width":4294967296,"height":2})"));
  EXPECT_FALSE(read_json_text<OpenImage>("not json"));
}

TEST(PhotoIds, ContentWinsOverPath) {
  EXPECT_EQ(photo_id_for_image({"/a.jpg", "a", 1, 1, "abc"}), "photos.photo:abc");
  EXPECT_EQ(photo_id_for_image({"/a.jpg", "a", 1, 1, std::nullopt}), "photos.photo:path:/a.jpg");
}

}  // namespace
}  // namespace quen::photos
