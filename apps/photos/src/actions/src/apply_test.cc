/*
 * Tests the photos actions against a real automerge document. SetUp writes a committed library of
 * three photographs and one album. The table-driven EachAction suite runs one case per action
 * variant and compares either "accepted" or the exact refusal text. The TEST_F cases that follow
 * chain accepted actions and read the library back to check what each one changed. Every action
 * goes through `run`, which also checks that a refused action left the document exactly as it was.
 */
#include <gtest/gtest.h>

#include "quen/base/content_hash.h"
#include "quen/photos/apply.h"
#include "quen/photos/library.h"
#include "quen/photos/open_image.h"

namespace quen::photos {
namespace {

using PA = PhotosAction;

// Each name gets its own content hash, so each name gives a distinct photograph id; the 640 by 480
// size stays inside the import bounds.
OpenImage image_of(std::string name) {
  return {"/pictures/" + name, name, 640, 480, hash_bytes(name)};
}
// These ids must match the ones new_photo gives in SetUp, since tests look photographs up by them;
// an import whose id differs is refused (see ImportPhotoWrongId).
std::string id_of(std::string name) { return photo_id_for_image(image_of(std::move(name))); }
const std::string kA = id_of("a.jpg"), kB = id_of("b.jpg"), kC = id_of("c.jpg");
// Album ids carry the "photos.album:" prefix; CreateAlbumBadId shows that an id without it is
// refused.
const std::string kTrip = "photos.album:trip";

// Every provenance is shared-scoped. Only "local-vision" gets engine and model fields filled in,
// with a 40-character revision. An empty `content` means the analysis names no photograph content.
AnalysisProvenance provenance(std::string source, std::string content) {
  AnalysisProvenance p{std::move(source), "", "", "", "en", std::move(content), "shared"};
  if (p.source == "local-vision") {
    p.engine = "quen-vision";
    p.model_id = "vision-1";
    p.model_revision = std::string(40, 'c');
  }
  return p;
}
// Defaults to the "local-ocr" source; passing "user" instead lets SetImageAnalysis accept an empty
// content but makes MergeImageAnalysis refuse it.
ImageAnalysis ocr(std::string text, std::string content, std::string source = "local-ocr") {
  ImageAnalysis a;
  a.ocr_text = std::move(text);
  a.provenance = provenance(std::move(source), std::move(content));
  return a;
}
ImageAnalysis vision(std::string description, std::vector<std::string> objects, std::string content,
                     std::string source = "local-vision") {
  ImageAnalysis a;
  a.description = std::move(description);
  a.objects = std::move(objects);
  a.provenance = provenance(std::move(source), std::move(content));
  return a;
}
// Longitude is fixed at 20. A latitude of exactly 90 is accepted, while 90.000001 is refused, both
// as a single location and in a batch.
PhotoLocation location(std::string source, double latitude = 10) {
  return {latitude, 20, "Harbour", {std::move(source), "shared"}};
}

// A library of three photographs; b is in the album "Trip" with c.
class PhotosActions : public testing::Test {
 protected:
  // Only a carries a person (Ann), and the Trip album holds b and c. The commit gives every test
  // empty pending ops and known heads to compare against.
  void SetUp() override {
    PhotoLibrary library;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
      library.photos.push_back(new_photo(image_of(name)));
    }
    library.photos[0].people = {"Ann"};
    library.albums.push_back(Album{kTrip, "Trip", {kB, kC}});
    write_library(doc, library);
    doc.commit();
  }

  // Applies and commits; a refusal must have written nothing.
  Status run(const PhotosAction& action) {
    // Heads are captured before applying, so that a refusal can be shown to have left the document
    // unchanged.
    const auto heads = doc.heads();
    auto status = apply_action(doc, action);
    if (!status) {
      // A refusal must be decided before anything is written, so no operations may be pending
      // after it.
      EXPECT_EQ(doc.pending_ops(), 0u) << action.name();
    }
    // The commit runs on both outcomes; after a refusal there is nothing pending, so the heads
    // must still equal the ones captured before.
    doc.commit();
    if (!status) {
      EXPECT_EQ(doc.heads(), heads) << action.name();
    }
    return status;
  }
  std::string refusal(const PhotosAction& action) {
    auto status = run(action);
    // Folds both outcomes into one string, so that the table can compare accepted and refused
    // cases the same way.
    return status ? std::string("accepted") : status.error().message();
  }
  // Reads the library from the document afresh on each call and dereferences the lookup, so the id
  // must name a photograph that still exists.
  LibraryPhoto photo(const std::string& id) { return *read_library(doc).find_photo(id); }

  automerge::Document doc;
};

// ---- per variant: an accepted case and its refusals, each message exact ---------------------

struct ActionCase {
  std::string name;
  // A factory rather than a value, so each test builds its action only when it runs, after the id
  // constants have been set.
  std::function<PhotosAction()> action;
  std::string outcome;  // "accepted" or the refusal
};
// Makes gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

// Each parameter gets a fresh fixture from SetUp, so no case sees changes made by another.
class EachAction : public PhotosActions, public testing::WithParamInterface<ActionCase> {};
TEST_P(EachAction, AnswersAsExpected) {
  EXPECT_EQ(refusal(GetParam().action()), GetParam().outcome);
}

// Carries a tag and a canonical UTC time, so a plain import passes the import checks; the import
// cases then break one field at a time.
LibraryPhoto importable(std::string name) {
  LibraryPhoto p = new_photo(image_of(std::move(name)));
  p.tags = {"sea"};
  p.captured_at = "2024-05-06T07:08:09Z";
  return p;
}

const ActionCase kActionCases[] = {
    {"SetEditsWhole",
     [] {
       return PA::SetEdits{{0, 0, 1, 1}, 3};
     },
     "accepted"},
    {"SetEditsCropOutside",
     [] {
       return PA::SetEdits{{0.5, 0.5, 0.6, 0.4}, 0};
     },
     "photo edits must name a non-empty crop inside the image and a quarter turn from 0 to 3"},
    {"SetEditsFourQuarters",
     [] {
       // Four quarter turns is one past the accepted range of 0 to 3.
       return PA::SetEdits{{0, 0, 1, 1}, 4};
     },
     "photo edits must name a non-empty crop inside the image and a quarter turn from 0 to 3"},
    {"ImportPhoto", [] { return PA::ImportPhoto{importable("d.jpg")}; }, "accepted"},
    {"ImportPhotoWrongId",
     [] {
       auto p = importable("d.jpg");
       p.id = "photos.photo:other";
       return PA::ImportPhoto{p};
     },
     "photo metadata must be canonical, portable, and bounded"},
    {"ImportPhotoWithoutContent",
     [] {
       auto p = importable("d.jpg");
       p.image.content.reset();
       // The id is recomputed from the changed image, so only the missing content can cause the
       // refusal.
       p.id = photo_id_for_image(p.image);
       return PA::ImportPhoto{p};
     },
     "photo metadata must be canonical, portable, and bounded"},
    {"ImportPhotoTooManyPixels",
     [] {
       auto p = importable("d.jpg");
       p.image.width = 8193;
       // 8193 by 4096 gives 33,558,528 pixels, and the import refuses it as out of bounds.
       p.image.height = 4096;
       return PA::ImportPhoto{p};
     },
     "photo metadata must be canonical, portable, and bounded"},
    {"ImportPhotoNonCanonicalTime",
     [] {
       auto p = importable("d.jpg");
       p.captured_at = "2024:05:06 07:08:09";
       return PA::ImportPhoto{p};
     },
     "photo metadata must be canonical, portable, and bounded"},
    {"RefreshImportedMetadata",
     [] {
       return PA::RefreshImportedMetadata{kA, "2024:05:06 07:08:09", location("exif")};
     },
     "accepted"},
    {"RefreshBadTime",
     [] {
       return PA::RefreshImportedMetadata{kA, "yesterday", std::nullopt};
     },
     "reindexed capture time is not valid EXIF or ISO metadata"},
    {"RefreshMapLocation",
     [] {
       // A location from source "map" is refused by a refresh, while one from "exif" is accepted
       // in the case above.
       return PA::RefreshImportedMetadata{kA, std::nullopt, location("map")};
     },
     "reindexed metadata must be valid local EXIF metadata"},
    {"RefreshMissing",
     [] {
       // The id is well formed, so the check for an existing photograph is reached and produces
       // the refusal.
       return PA::RefreshImportedMetadata{"photos.photo:gone", std::nullopt, std::nullopt};
     },
     "that photograph is no longer in the library"},
    {"SelectPhoto", [] { return PA::SelectPhoto{kB}; }, "accepted"},
    {"SelectPhotoIdTooLong", [] { return PA::SelectPhoto{std::string(4097, 'p')}; },
     "photograph resource id is invalid or too long"},
    {"SelectPhotoMissing", [] { return PA::SelectPhoto{"photos.photo:gone"}; },
     "that photograph is no longer in the library"},
    {"RemovePhoto", [] { return PA::RemovePhoto{kC}; }, "accepted"},
    {"RemovePhotoBlankId", [] { return PA::RemovePhoto{" "}; },
     "photograph resource id is invalid or too long"},
    {"RemovePhotoMissing", [] { return PA::RemovePhoto{"photos.photo:gone"}; },
     "that photograph is no longer in the library"},
    {"SetFavorite",
     [] {
       return PA::SetFavorite{kA, true};
     },
     "accepted"},
    {"SetFavoriteMissing",
     [] {
       return PA::SetFavorite{"photos.photo:gone", true};
     },
     "that photograph is no longer in the library"},
    {"SetFavoriteControl",
     [] {
       return PA::SetFavorite{"a\nb", true};
     },
     "photograph resource id is invalid or too long"},
    {"SetFavorites",
     [] {
       return PA::SetFavorites{{kA, kB}, true};
     },
     "accepted"},
    {"SetFavoritesDuplicate",
     [] {
       // A duplicate id and an empty list (next case) both produce the same batch refusal, before
       // any check of whether the photographs exist.
       return PA::SetFavorites{{kA, kA}, true};
     },
     "favorite batch must contain unique, valid photograph ids"},
    {"SetFavoritesEmpty",
     [] {
       return PA::SetFavorites{{}, true};
     },
     "favorite batch must contain unique, valid photograph ids"},
    {"SetFavoritesOneMissing",
     [] {
       return PA::SetFavorites{{kA, "photos.photo:gone"}, true};
     },
     "a selected photograph is no longer in the library"},
    {"SetMetadata",
     [] {
       // The time "2024-05-06 07:08" is accepted because canonical_capture_time turns the space
       // into T and allows minutes without seconds.
       return PA::SetMetadata{kA, "Trips", {"Ann"}, {"sea"}, "2024-05-06 07:08"};
     },
     "accepted"},
    {"SetMetadataBadTime",
     [] {
       // 2024 is a leap year, so February has 29 days, and day 30 fails valid_date.
       return PA::SetMetadata{kA, std::nullopt, {}, {}, "2024-02-30"};
     },
     "capture date/time must be a valid ISO 8601 value"},
    {"SetMetadataDuplicateTags",
     [] {
       return PA::SetMetadata{kA, std::nullopt, {}, {"sea", "sea"}, std::nullopt};
     },
     "photo metadata must be short, non-empty labels without duplicates"},
    {"SetMetadataMissing",
     [] {
       return PA::SetMetadata{"photos.photo:gone", std::nullopt, {}, {}, std::nullopt};
     },
     "that photograph is no longer in the library"},
    {"SetMetadataBatch",
     [] {
       return PA::SetMetadataBatch{{kA, kB}, {FieldChange::Set{"Trips"}}, {}, {}, {}, {}};
     },
     "accepted"},
    {"SetMetadataBatchDuplicateIds",
     [] {
       return PA::SetMetadataBatch{{kA, kA}, {}, {}, {}, {}, {}};
     },
     "metadata batch must contain unique, valid photograph ids"},
    {"SetMetadataBatchMissing",
     [] { return PA::SetMetadataBatch{{"photos.photo:gone"}, {}, {}, {}, {}, {}}; },
     "a selected photograph is no longer in the library"},
    {"SetMetadataBatchBadTime",
     [] {
       // A time with minutes only and a zone is refused, because canonical_capture_time allows a
       // zone only when seconds are present.
       return PA::SetMetadataBatch{{kA}, {}, {}, {}, {FieldChange::Set{"2024-05-06T07:08Z"}}, {}};
     },
     "capture date/time must be a valid canonical ISO 8601 value"},
    {"SetMetadataBatchTooManyLabels",
     [] {
       std::vector<std::string> many;
       for (int i = 0; i < 32; ++i) many.push_back("t" + std::to_string(i));
       return PA::SetMetadataBatch{{kA}, {}, {LabelChange::Add{many}}, {}, {}, {}};
     },
     "batch metadata must be short, valid, and free of duplicate labels"},
    {"SetMetadataBatchBadLocation",
     [] {
       return PA::SetMetadataBatch{{kA}, {}, {},
                                   {},   {}, {LocationChange::Set{location("user", 90.000001)}}};
     },
     "batch metadata must be short, valid, and free of duplicate labels"},
    {"SetPersonMembership",
     [] {
       // A padded label is accepted; the blank label in the next case is refused.
       return PA::SetPersonMembership{" Bea ", {kA, kB}};
     },
     "accepted"},
    {"SetPersonMembershipBlank",
     [] {
       return PA::SetPersonMembership{" ", {kA}};
     },
     "person membership must name a short label and unique valid photograph ids"},
    {"SetPersonMembershipMissing",
     [] {
       return PA::SetPersonMembership{"Bea", {"photos.photo:gone"}};
     },
     "a person membership photograph is no longer in the library"},
    {"RenamePerson",
     [] {
       return PA::RenamePerson{"Ann", "Anna"};
     },
     "accepted"},
    {"RenamePersonControl",
     [] {
       // The BEL control character (U+0007) inside the new label triggers the plural person-labels
       // message.
       return PA::RenamePerson{"Ann", "An\u0007n"};
     },
     "person labels must be short, non-empty, and free of control characters"},
    {"RenamePersonUnknown",
     [] {
       return PA::RenamePerson{"Zed", "Anna"};
     },
     "that person is no longer in the shared library"},
    {"RemovePerson", [] { return PA::RemovePerson{"Ann"}; }, "accepted"},
    {"RemovePersonBlank", [] { return PA::RemovePerson{""}; },
     "person label must be short, non-empty, and free of control characters"},
    {"RemovePersonUnknown", [] { return PA::RemovePerson{"Zed"}; },
     "that person is no longer in the shared library"},
    {"SetImageAnalysisByUserWithoutContent",
     [] {
       // A user-sourced analysis may omit the content hash, but a local source without one is
       // refused, as is any analysis naming b's content for photograph a.
       return PA::SetImageAnalysis{kA, ocr("EXIT", "", "user")};
     },
     "accepted"},
    {"SetImageAnalysisLocalWithoutContent",
     [] {
       return PA::SetImageAnalysis{kA, ocr("EXIT", "")};
     },
     "analysis provenance does not name this photograph's content"},
    {"SetImageAnalysisOtherContent",
     [] {
       return PA::SetImageAnalysis{kA, ocr("EXIT", hash_bytes("b.jpg"), "user")};
     },
     "analysis provenance does not name this photograph's content"},
    {"SetImageAnalysisNotShared",
     [] {
       auto a = ocr("EXIT", "", "user");
       a.provenance.scope = "private";
       return PA::SetImageAnalysis{kA, a};
     },
     "image analysis must be compact, explicitly shared, and carry safe provenance"},
    {"SetImageAnalysisRemove",
     [] {
       return PA::SetImageAnalysis{kA, std::nullopt};
     },
     "accepted"},
    {"MergeImageAnalysis",
     [] {
       // Merging needs analyzer provenance whose content matches the photograph; a user source and
       // b's hash are each refused in the cases that follow.
       return PA::MergeImageAnalysis{kA, ocr("EXIT", hash_bytes("a.jpg"))};
     },
     "accepted"},
    {"MergeImageAnalysisByUser",
     [] {
       return PA::MergeImageAnalysis{kA, ocr("EXIT", hash_bytes("a.jpg"), "user")};
     },
     "image analysis must be compact, explicitly shared, and carry analyzer provenance"},
    {"MergeImageAnalysisOtherContent",
     [] {
       return PA::MergeImageAnalysis{kA, ocr("EXIT", hash_bytes("b.jpg"))};
     },
     "analysis components do not name this photograph's content"},
    {"MergeImageAnalysisMissing",
     [] {
       return PA::MergeImageAnalysis{"photos.photo:gone", ocr("EXIT", hash_bytes("a.jpg"))};
     },
     "that photograph is no longer in the library"},
    {"SetPhotoLocation",
     [] {
       return PA::SetPhotoLocation{kA, location("map", 90)};
     },
     "accepted"},
    {"SetPhotoLocationPastPole",
     [] {
       return PA::SetPhotoLocation{kA, location("map", 90.000001)};
     },
     "a shared location needs finite WGS-84 coordinates, an explicit shared scope, and safe "
     "provenance"},
    {"ClearPhotoLocationWithoutOne", [] { return PA::ClearPhotoLocation{kA}; },
     "that photograph does not have a shared location"},
    {"ClearPhotoLocationBadId", [] { return PA::ClearPhotoLocation{""}; },
     "photograph resource id is invalid or too long"},
    {"CreateAlbum",
     [] {
       return PA::CreateAlbum{"photos.album:may", "May"};
     },
     "accepted"},
    {"CreateAlbumBadId",
     [] {
       return PA::CreateAlbum{"album:may", "May"};
     },
     "an album needs an id and a name"},
    {"CreateAlbumExists",
     [] {
       return PA::CreateAlbum{kTrip, "Again"};
     },
     "that album already exists"},
    {"RenameAlbum",
     [] {
       return PA::RenameAlbum{kTrip, "Voyage"};
     },
     "accepted"},
    {"RenameAlbumBlank",
     [] {
       return PA::RenameAlbum{kTrip, "  "};
     },
     "an album needs a name"},
    {"RenameAlbumMissing",
     [] {
       return PA::RenameAlbum{"photos.album:gone", "X"};
     },
     "that album is no longer in the library"},
    {"RemoveAlbum", [] { return PA::RemoveAlbum{kTrip}; }, "accepted"},
    {"RemoveAlbumBadId", [] { return PA::RemoveAlbum{"photos.album:a b"}; },
     "that album id is invalid"},
    {"RemoveAlbumMissing", [] { return PA::RemoveAlbum{"photos.album:gone"}; },
     "that album is no longer in the library"},
    {"SetAlbumMembership",
     [] {
       return PA::SetAlbumMembership{kTrip, {kA}};
     },
     "accepted"},
    {"SetAlbumMembershipTooMany",
     [] {
       // 4097 entries are refused with the membership-or-id message before duplicates are
       // considered; two equal ids give the unknown-or-duplicate message instead.
       return PA::SetAlbumMembership{kTrip, std::vector<std::string>(4097, kA)};
     },
     "album membership or stable id is invalid"},
    {"SetAlbumMembershipDuplicate",
     [] {
       return PA::SetAlbumMembership{kTrip, {kA, kA}};
     },
     "album membership contains an unknown or duplicate photograph"},
    {"SetAlbumMembershipMissingAlbum",
     [] {
       return PA::SetAlbumMembership{"photos.album:gone", {kA}};
     },
     "that album is no longer in the library"},
    {"SaveAlbumCreate",
     [] {
       // The final flag chooses between creating an album (true) and replacing an existing one
       // (false); each refuses the opposite situation.
       return PA::SaveAlbum{"photos.album:new", " New ", {kA}, true};
     },
     "accepted"},
    {"SaveAlbumReplace",
     [] {
       return PA::SaveAlbum{kTrip, "Trip", {kA}, false};
     },
     "accepted"},
    {"SaveAlbumCreateExisting",
     [] {
       return PA::SaveAlbum{kTrip, "Trip", {}, true};
     },
     "that album already exists"},
    {"SaveAlbumReplaceMissing",
     [] {
       return PA::SaveAlbum{"photos.album:gone", "Gone", {}, false};
     },
     "that album is no longer in the library"},
    {"SaveAlbumUnknownMember",
     [] {
       return PA::SaveAlbum{kTrip, "Trip", {"photos.photo:gone"}, false};
     },
     "album membership contains an unknown or duplicate photograph"},
    {"SaveAlbumBlankName",
     [] {
       // A blank name in SaveAlbum gives the id-and-name message, not the name-only message that
       // RenameAlbum uses.
       return PA::SaveAlbum{kTrip, "   ", {}, false};
     },
     "an album needs an id and a name"},
};
// The case name becomes the test name, so each name must be unique and a valid gtest identifier.
INSTANTIATE_TEST_SUITE_P(Cases, EachAction, testing::ValuesIn(kActionCases),
                         [](const auto& info) { return info.param.name; });

// ---- what accepted actions change -------------------------------------------------------------

TEST_F(PhotosActions, RemovingTheOpenPhotographClosesItAndLeavesAlbumsWithoutIt) {
  ASSERT_TRUE(run(PA::SelectPhoto{kB}));
  ASSERT_TRUE(run(PA::SetEdits{{0, 0, 0.5, 0.5}, 1}));
  // Removing another photograph leaves the open image and its edits in place.
  ASSERT_TRUE(run(PA::RemovePhoto{kC}));
  EXPECT_EQ(read_open_image(doc), image_of("b.jpg")) << "another photograph leaves it open";
  EXPECT_EQ(read_edits(doc).rotate_quarters, 1);
  ASSERT_TRUE(run(PA::RemovePhoto{kB}));
  // Removing the open photograph closes it and resets the edits to their defaults.
  EXPECT_FALSE(read_open_image(doc));
  EXPECT_EQ(read_edits(doc), Edits{});
  auto library = read_library(doc);
  EXPECT_EQ(library.photos.size(), 1u);
  // Trip held only b and c, so after both are removed it is still present but holds no
  // photographs.
  EXPECT_TRUE(library.find_album(kTrip)->photo_ids.empty());
}

TEST_F(PhotosActions, ImportOfAnExistingPhotographSelectsItUnchanged) {
  ASSERT_TRUE(run(PA::SetFavorite{kA, true}));
  LibraryPhoto again = importable("a.jpg");
  // Re-importing a photograph that is already in the library only selects it: the favorite flag
  // stays, and the import's "sea" tag is not applied.
  ASSERT_TRUE(run(PA::ImportPhoto{again}));
  EXPECT_TRUE(photo(kA).favorite);
  EXPECT_TRUE(photo(kA).tags.empty());
  EXPECT_EQ(read_open_image(doc), image_of("a.jpg"));
  ASSERT_TRUE(run(PA::ImportPhoto{importable("d.jpg")}));
  EXPECT_EQ(photo(id_of("d.jpg")).tags, std::vector<std::string>{"sea"});
  // A new import is appended at the end of the list and keeps its tags.
  EXPECT_EQ(read_library(doc).photos.back().id, id_of("d.jpg"));
}

TEST_F(PhotosActions, RefreshKeepsTimesAndChosenLocations) {
  ASSERT_TRUE(run(PA::RefreshImportedMetadata{kA, "2024:05:06 07:08:09", location("exif")}));
  // The colons in the EXIF date become dashes and the space becomes T; the input has no zone, so
  // none is appended.
  EXPECT_EQ(photo(kA).captured_at, "2024-05-06T07:08:09");
  ASSERT_TRUE(run(PA::RefreshImportedMetadata{kA, "2020-01-01", std::nullopt}));
  EXPECT_EQ(photo(kA).captured_at, "2024-05-06T07:08:09") << "a time already set is kept";
  // A refresh that omits the location removes one that came from EXIF.
  EXPECT_FALSE(photo(kA).location) << "no location given removes an EXIF location";
  ASSERT_TRUE(run(PA::SetPhotoLocation{kA, location("device")}));
  ASSERT_TRUE(run(PA::RefreshImportedMetadata{kA, std::nullopt, location("exif", 1)}));
  // A location from "device" survives a refresh that carries an EXIF location.
  EXPECT_EQ(photo(kA).location, location("device"));
}

TEST_F(PhotosActions, MetadataBatchWithEachChangeValue) {
  ASSERT_TRUE(run(PA::SetMetadata{kA, "Trips", {"Ann"}, {"sea", "sun"}, "2024-05-06"}));
  // Every batch lists a and b, so c serves as the untouched control.
  auto batch = [&](PA::SetMetadataBatch b) {
    b.photo_ids = {kA, kB};
    return run(b);
  };
  // Adding Ann to a does not duplicate her. Removing "rain", which no photograph carries, is
  // accepted and changes nothing.
  ASSERT_TRUE(batch({{},
                     {FieldChange::Keep{}},
                     {LabelChange::Add{{"Ann", "Bea"}}},
                     {LabelChange::Remove{{"sun", "rain"}}},
                     {FieldChange::Keep{}},
                     {LocationChange::Set{location("user")}}}));
  EXPECT_EQ(photo(kA).folder, "Trips");
  EXPECT_EQ(photo(kA).people, (std::vector<std::string>{"Ann", "Bea"}));
  EXPECT_EQ(photo(kB).people, (std::vector<std::string>{"Ann", "Bea"}));
  EXPECT_EQ(photo(kA).tags, std::vector<std::string>{"sea"});
  EXPECT_EQ(photo(kB).location, location("user"));

  // Set replaces the labels, Clear empties them, and the time given with +00:00 is stored with Z.
  ASSERT_TRUE(batch({{},
                     {FieldChange::Set{"Home"}},
                     {LabelChange::Set{{"Cy"}}},
                     {LabelChange::Clear{}},
                     {FieldChange::Set{"2024:01:02 03:04:05+00:00"}},
                     {LocationChange::Clear{}}}));
  for (const auto& id : {kA, kB}) {
    auto p = photo(id);
    EXPECT_EQ(p.folder, "Home");
    EXPECT_EQ(p.people, std::vector<std::string>{"Cy"});
    EXPECT_TRUE(p.tags.empty());
    EXPECT_EQ(p.captured_at, "2024-01-02T03:04:05Z");
    EXPECT_FALSE(p.location);
  }
  ASSERT_TRUE(batch({{}, {FieldChange::Clear{}}, {}, {}, {FieldChange::Clear{}}, {}}));
  EXPECT_FALSE(photo(kA).folder);
  EXPECT_FALSE(photo(kA).captured_at);
  EXPECT_FALSE(photo(kC).folder) << "an unlisted photograph is not touched";
}

TEST_F(PhotosActions, PeopleMembershipRenameAndMerge) {
  ASSERT_TRUE(run(PA::SetPersonMembership{"Bea", {kA, kB}}));
  EXPECT_EQ(photo(kA).people, (std::vector<std::string>{"Ann", "Bea"}));
  // Renaming into a label the photograph already has merges the two, leaving a single Bea.
  ASSERT_TRUE(run(PA::RenamePerson{"Ann", "Bea"}));
  EXPECT_EQ(photo(kA).people, std::vector<std::string>{"Bea"}) << "an existing label absorbs";
  ASSERT_TRUE(run(PA::RenamePerson{" Bea ", "Bea"}));
  // An empty membership list removes the person from every photograph that had them.
  ASSERT_TRUE(run(PA::SetPersonMembership{"Bea", {}}));
  EXPECT_TRUE(photo(kA).people.empty());
  ASSERT_TRUE(run(PA::SetPersonMembership{"Nobody", {}})) << "an empty list changes nothing";

  std::vector<std::string> full;
  for (int i = 0; i < 31; ++i) full.push_back("p" + std::to_string(i));
  full.push_back("Ann");
  ASSERT_TRUE(run(PA::SetMetadata{kC, std::nullopt, full, {}, std::nullopt}));
  ASSERT_TRUE(run(PA::RenamePerson{"Ann", "Zoe"}));
  // The rename swaps Ann for Zoe in place, so the count stays at 32; adding another person would
  // make 33 and is refused.
  EXPECT_EQ(photo(kC).people.size(), 32u);
  EXPECT_EQ(refusal(PA::SetPersonMembership{"Extra", {kC}}),
            "person membership would exceed this photograph's metadata limit");
}

TEST_F(PhotosActions, AnalysisMergeAndReplace) {
  const std::string content = hash_bytes("a.jpg");
  ASSERT_TRUE(run(PA::MergeImageAnalysis{kA, ocr("EXIT", content)}));
  ASSERT_TRUE(run(PA::MergeImageAnalysis{kA, vision("a door", {"door"}, content)}));
  auto merged = *photo(kA).analysis;
  // Merging a vision run keeps the earlier local-ocr part. Each part keeps its own provenance, and
  // the overall provenance follows the most recent merge.
  EXPECT_EQ(merged.ocr_text, "EXIT") << "a local OCR part is kept by a vision run";
  EXPECT_EQ(merged.description, "a door");
  EXPECT_EQ(merged.ocr_provenance->source, "local-ocr");
  EXPECT_EQ(merged.vision_provenance->source, "local-vision");
  EXPECT_EQ(merged.provenance, *merged.vision_provenance);

  ASSERT_TRUE(run(PA::MergeImageAnalysis{kA, ocr("ENTRY", content)}));
  merged = *photo(kA).analysis;
  EXPECT_EQ(merged.ocr_text, "ENTRY");
  // A new OCR merge replaces only the OCR text and leaves the vision objects as they were.
  EXPECT_EQ(merged.objects, std::vector<std::string>{"door"}) << "vision part untouched";

  ASSERT_TRUE(run(PA::SetImageAnalysis{kA, ocr("typed", "", "user")}));
  EXPECT_EQ(photo(kA).analysis->ocr_text, "typed");
  // A set replaces the whole analysis, so the merged vision parts are gone.
  EXPECT_TRUE(photo(kA).analysis->objects.empty()) << "a set replaces the whole analysis";
  ASSERT_TRUE(run(PA::SetImageAnalysis{kA, std::nullopt}));
  EXPECT_FALSE(photo(kA).analysis);
}

TEST_F(PhotosActions, VisionRunReplacesAnOcrPartFromAnotherVisionRun) {
  const std::string content = hash_bytes("b.jpg");
  auto first = vision("cat", {"cat"}, content);
  first.ocr_text = "MEOW";
  ASSERT_TRUE(run(PA::MergeImageAnalysis{kB, first}));
  EXPECT_EQ(photo(kB).analysis->ocr_text, "MEOW");
  ASSERT_TRUE(run(PA::MergeImageAnalysis{kB, vision("dog", {"dog"}, content)}));
  auto merged = *photo(kB).analysis;
  EXPECT_EQ(merged.ocr_text, "");
  EXPECT_FALSE(merged.ocr_provenance);
  EXPECT_EQ(merged.description, "dog");
}

TEST_F(PhotosActions, AlbumNamesTrimmedOnCreateButNotOnRename) {
  ASSERT_TRUE(run(PA::CreateAlbum{"photos.album:may", "  May  "}));
  EXPECT_EQ(read_library(doc).find_album("photos.album:may")->name, "May");
  ASSERT_TRUE(run(PA::RenameAlbum{"photos.album:may", "  June  "}));
  // Create trims the name but rename stores it exactly as given.
  EXPECT_EQ(read_library(doc).find_album("photos.album:may")->name, "  June  ");
  ASSERT_TRUE(run(PA::SaveAlbum{"photos.album:may", " July ", {kC, kA}, false}));
  auto album = *read_library(doc).find_album("photos.album:may");
  EXPECT_EQ(album.name, "July");
  // SaveAlbum trims the name and keeps the member order given (c before a).
  EXPECT_EQ(album.photo_ids, (std::vector<std::string>{kC, kA}));
  ASSERT_TRUE(run(PA::RemoveAlbum{kTrip}));
  EXPECT_EQ(read_library(doc).photos.size(), 3u) << "photographs are not touched";
}

TEST_F(PhotosActions, SetEditsStoresTheEditState) {
  ASSERT_TRUE(run(PA::SetEdits{{0.25, 0, 0.75, 1}, 2}));
  EXPECT_EQ(read_edits(doc), (Edits{{0.25, 0, 0.75, 1}, 2}));
}

}  // namespace
}  // namespace quen::photos
