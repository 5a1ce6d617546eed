/*
 * Checks how photos actions are written to JSON and read back, and how their decoder is
 * registered. Each action is written as an object with one member named after its variant, and
 * that member holds every field. Change values are written either as bare names or as one-member
 * objects. Every variant is written with write_json and read back with parse_action, and the
 * result must equal the original. The reader ignores members it does not know but refuses anything
 * else that does not match an action. The registry finds the decoder by the "photos.action" kind
 * that encode stamps on each action.
 */
#include <gtest/gtest.h>

#include "quen/actions/registry.h"
#include "quen/photos/action_json.h"
#include "quen/photos/encoding.h"

namespace quen::photos {
namespace {

using PA = PhotosAction;

// An empty optional is still written, as null. A default Rect01 comes out as the whole unit
// square. Floating-point numbers keep a ".0", so the exact text can be compared.
TEST(PhotosActionJson, WritesOneMemberNamedAfterTheVariantWithEveryField) {
  EXPECT_EQ(write_json(PA::SetFavorite{"photos.photo:a", true}),
            R"({"SetFavorite":{"photo_id":"photos.photo:a","favorite":true}})");
  EXPECT_EQ(write_json(PA::RefreshImportedMetadata{"p", std::nullopt, std::nullopt}),
            R"({"RefreshImportedMetadata":{"photo_id":"p","captured_at":null,"location":null}})");
  EXPECT_EQ(write_json(PA::SetEdits{Rect01{}, 1}),
            R"({"SetEdits":{"crop":{"x":0.0,"y":0.0,"w":1.0,"h":1.0},"rotate_quarters":1}})");
}

// Keep and Clear carry no data and are written as bare strings. Set and Add are written as
// one-member objects that hold their value.
TEST(PhotosActionJson, ChangeValuesAreBareNamesOrOneMemberObjects) {
  PA::SetMetadataBatch batch{{"p"},
                             FieldChange{FieldChange::Set{"Trips"}},
                             LabelChange{LabelChange::Add{{"Ann"}}},
                             LabelChange{LabelChange::Keep{}},
                             FieldChange{FieldChange::Clear{}},
                             LocationChange{LocationChange::Keep{}}};
  const std::string text = write_json(batch);
  EXPECT_EQ(text,
            R"({"SetMetadataBatch":{"photo_ids":["p"],"folder":{"Set":"Trips"},)"
            R"("people":{"Add":["Ann"]},"tags":"Keep","captured_at":"Clear","location":"Keep"}})");
  // Reading the written text must give an action equal to the batch, so writing and reading agree
  // on every change alternative used above.
  auto read = parse_action(text);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, PhotosAction(batch));

  // The remaining LabelChange alternatives are swapped into the tags field one by one, so each is
  // written and read back at least once.
  for (LabelChange change :
       {LabelChange{LabelChange::Clear{}}, LabelChange{LabelChange::Set{{"a"}}},
        LabelChange{LabelChange::Remove{{"b", "c"}}}}) {
    batch.tags = change;
    auto again = parse_action(write_json(batch));
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*again, PhotosAction(batch));
  }
  // A location Set holds a nested provenance object, which must also survive the round trip.
  batch.location = LocationChange{
      LocationChange::Set{PhotoLocation{1, 2, "Quay", LocationProvenance{"map", "shared"}}}};
  EXPECT_EQ(parse_action(write_json(batch)).value(), PhotosAction(batch));
}

// The list is kept in the variant's declaration order, one entry for each alternative.
TEST(PhotosActionJson, EveryVariantRoundTrips) {
  LibraryPhoto photo = new_photo({"/a.jpg", "a.jpg", 2, 2, std::string(64, 'a')});
  ImageAnalysis analysis;
  analysis.ocr_text = "x";
  analysis.provenance.source = "user";
  const std::vector<PhotosAction> all = {
      PA::SetEdits{{0.1, 0.2, 0.3, 0.4}, 3},
      PA::ImportPhoto{photo},
      PA::RefreshImportedMetadata{"p", "2024-01-01", std::nullopt},
      PA::SelectPhoto{"p"},
      PA::RemovePhoto{"p"},
      PA::SetFavorite{"p", true},
      PA::SetFavorites{{"p", "q"}, false},
      PA::SetMetadata{"p", "F", {"Ann"}, {"sea"}, std::nullopt},
      PA::SetMetadataBatch{{"p"}, {}, {}, {}, {}, {}},
      PA::SetPersonMembership{"Ann", {"p"}},
      PA::RenamePerson{"Ann", "Bea"},
      PA::RemovePerson{"Ann"},
      PA::SetImageAnalysis{"p", std::nullopt},
      PA::MergeImageAnalysis{"p", analysis},
      PA::SetPhotoLocation{"p", PhotoLocation{}},
      PA::ClearPhotoLocation{"p"},
      PA::CreateAlbum{"photos.album:a", "A"},
      PA::RenameAlbum{"photos.album:a", "B"},
      PA::RemoveAlbum{"photos.album:a"},
      PA::SetAlbumMembership{"photos.album:a", {"p"}},
      PA::SaveAlbum{"photos.album:a", "A", {"p"}, true},
  };
  // A variant added to PhotosAction and to kPhotosActionNames but not to this list makes the sizes
  // differ and stops the test here.
  ASSERT_EQ(all.size(), kPhotosActionNames.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The entry at position i must hold alternative i, so the list covers each alternative once
    // and in order.
    EXPECT_EQ(all[i].value.index(), i);
    auto read = parse_action(write_json(all[i]));
    ASSERT_TRUE(read) << all[i].name() << ": " << read.error().message();
    EXPECT_EQ(*read, all[i]) << all[i].name();
  }
}

TEST(PhotosActionJson, ReaderIgnoresUnknownMembersAndRefusesWhatIsNotAnAction) {
  auto lenient = parse_action(R"({"SelectPhoto":{"photo_id":"p","why":"because"}})");
  ASSERT_TRUE(lenient);
  EXPECT_EQ(*lenient, PhotosAction(PA::SelectPhoto{"p"}));
  // A missing optional member is read as empty rather than refused.
  auto optional_missing = parse_action(R"({"SetImageAnalysis":{"photo_id":"p"}})");
  ASSERT_TRUE(optional_missing);

  struct Bad {
    std::string text;
    std::string message;
  };
  // The cases are: an unknown variant, whose message lists every name in order; a missing required
  // field; a rotate_quarters of 256; two variant members in one object; an unknown change name;
  // and text that is not JSON.
  for (const Bad& bad : std::vector<Bad>{
           {R"({"Nope":{}})",
            "unknown variant `Nope`, expected one of `SetEdits`, `ImportPhoto`, "
            "`RefreshImportedMetadata`, `SelectPhoto`, `RemovePhoto`, `SetFavorite`, "
            "`SetFavorites`, `SetMetadata`, `SetMetadataBatch`, `SetPersonMembership`, "
            "`RenamePerson`, `RemovePerson`, `SetImageAnalysis`, `MergeImageAnalysis`, "
            "`SetPhotoLocation`, `ClearPhotoLocation`, `CreateAlbum`, `RenameAlbum`, "
            "`RemoveAlbum`, `SetAlbumMembership`, `SaveAlbum`"},
           {R"({"SetFavorite":{"photo_id":"p"}})", "missing field `favorite`"},
           {R"({"SetEdits":{"crop":{"x":0,"y":0,"w":1,"h":1},"rotate_quarters":256}})", ""},
           {R"({"SelectPhoto":{"photo_id":"p"},"SetFavorite":{}})", ""},
           {R"({"SetMetadataBatch":{"photo_ids":[],"folder":"Maybe","people":"Keep",)"
            R"("tags":"Keep","captured_at":"Keep","location":"Keep"}})",
            ""},
           {"[", ""},
       }) {
    auto read = parse_action(bad.text);
    ASSERT_FALSE(read) << bad.text;
    // An empty expected message means only the failure is checked, not its wording.
    if (!bad.message.empty()) {
      EXPECT_EQ(read.error().message(), bad.message);
    }
  }
}

TEST(PhotosActionEncoding, RegistersTheDecoderUnderItsKind) {
  actions::ActionRegistry registry;
  register_photos_kinds(registry);
  EXPECT_TRUE(registry.knows_kind("photos.action"));
  auto encoded = encode(PA::SelectPhoto{"p"});
  EXPECT_EQ(encoded.kind, "photos.action");
  auto decoded = registry.decode(encoded);
  ASSERT_TRUE(decoded);
  // debug() on the decoded action gives the same text that write_json produces for it.
  EXPECT_EQ((*decoded)->debug(), R"({"SelectPhoto":{"photo_id":"p"}})");
  // An empty object names no variant and is refused, and the error still reports which kind
  // failed.
  auto bad = registry.decode({"photos.action", "{}"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, "photos.action");
}

}  // namespace
}  // namespace quen::photos
