/*
 * Tests the photos catalogue's operations end to end. A catalogue is built from a small library,
 * optionally with an open image and its edits, and registered with the action framework. Each
 * action is then either bound into a kind and JSON payload or invoked against an automerge
 * document. Binder cases compare exact payload text, so field order and number formatting matter.
 * Invocation tests check the framework's refusals and that a rolled-back document keeps its heads.
 * The remaining tests read labels, availability, contracts, crop composition, place keys and the
 * localisation resource directly.
 */
#include <gtest/gtest.h>

#include "catalogue_test_support.h"
#include "quen/actions/door.h"
#include "quen/base/content_hash.h"
#include "quen/photos/catalogue_keys.h"
#include "quen/photos/crop.h"
#include "quen/photos/encoding.h"
#include "quen/photos/library.h"
#include "quen/photos/localisation.h"

namespace quen::photos {
namespace {

using testing::build;
using testing::photo;

// A small library: two photographs (one a favorite, one with a location and an analysis), an
// album and a person.
PhotoLibrary small_library() {
  PhotoLibrary library;
  library.photos = {photo("harbour.jpg"), photo("dune.jpg")};
  // The first photograph starts as a favorite, so its favorite action is labelled for removal and
  // binds favorite false.
  library.photos[0].favorite = true;
  library.photos[0].people = {"Ana"};
  // Only the second photograph has a location, so only it gets view-place and clear-location.
  library.photos[1].location = testing::location(1.5, 2.5, "Beach");
  // An analysis being present is what makes the second photograph offer remove-analysis.
  library.photos[1].analysis = ImageAnalysis{};
  library.photos[1].analysis->ocr_text = "hello";
  // The album holds the first photograph's id, which an album save with no arguments echoes back
  // unchanged.
  library.albums = {{"photos.album:trip", "Trip", {library.photos[0].id}}};
  return library;
}

// Adds the built catalogue's resources and registers the photos kinds, so door calls in these
// tests resolve resources and actions through one registry.
actions::ActionRegistry registry_of(const PhotoLibrary& library,
                                    std::optional<OpenImage> image = std::nullopt,
                                    Edits edits = {}) {
  actions::ActionRegistry registry;
  registry.add_resources(build(library, std::move(image), edits));
  register_photos_kinds(registry);
  return registry;
}

// An 800 by 600 image with content id "c-open", so its resource is "photos.image:c-open"; the
// reset test shows that without content the id falls back to the path.
const OpenImage kOpen{"/home/ana/harbour.jpg", "harbour.jpg", 800, 600, "c-open"};

// Arguments are JSON text parsed per case; the expected kind and payload are compared as exact
// strings.
struct BinderCase {
  std::string resource;
  std::string action;
  std::string arguments;  // JSON
  std::string kind;
  std::string payload;
};

// What the binders build from arguments: texts trimmed, lists split at commas, switches and
// modes read as documented, and the current state captured when the catalogue was built.
const std::vector<BinderCase> kBinderCases = {
    {"photos.library", "create-album", R"({"id":" photos.album:may ","name":" May "})",
     "photos.action",
     R"({"SaveAlbum":{"id":"photos.album:may","name":"May","photo_ids":[],"create":true}})"},
    {"photos.library", "create-album",
     R"({"id":"photos.album:b","name":"B","photo_ids":["photos.photo:a","photos.photo:b"]})",
     "photos.action",
     R"({"SaveAlbum":{"id":"photos.album:b","name":"B","photo_ids":["photos.photo:a","photos.photo:b"],"create":true}})"},
    {"photos.library", "set-favorites", R"({"photo_ids":["photos.photo:x"],"favorite":true})",
     "photos.action", R"({"SetFavorites":{"photo_ids":["photos.photo:x"],"favorite":true}})"},
    {"photos.library", "set-metadata-batch",
     R"({"photo_ids":["p"],"apply_folder":true,"folder":"   ","apply_people":true,
         "people":" Ana, ,Ben ","people_mode":"set","apply_tags":true,"tags":"x","tags_mode":"clear",
         "apply_captured_at":false,"captured_at":"2024-01-01","apply_location":true,"latitude":4})",
     "photos.action",
     R"({"SetMetadataBatch":{"photo_ids":["p"],"folder":"Clear","people":{"Set":["Ana","Ben"]},"tags":"Clear","captured_at":"Keep","location":"Clear"}})"},
    {"photos.library", "set-metadata-batch",
     R"({"photo_ids":["p"],"apply_folder":true,"folder":" Work ","apply_people":true,
         "people":"Ana","people_mode":"remove","apply_tags":true,"tags":"a,b","tags_mode":"add",
         "apply_captured_at":true,"captured_at":" 2024-05-06 ","apply_location":true,
         "latitude":4.5,"longitude":-3,"place":" Quay "})",
     "photos.action",
     R"({"SetMetadataBatch":{"photo_ids":["p"],"folder":{"Set":"Work"},"people":{"Remove":["Ana"]},"tags":{"Add":["a","b"]},"captured_at":{"Set":"2024-05-06"},"location":{"Set":{"latitude":4.5,"longitude":-3.0,"label":"Quay","provenance":{"source":"user","scope":"shared"}}}}})"},
    {"photos.library", "import-directory", R"({"path":"  /home/ana/Pictures  "})",
     "photos.operation",
     R"({"ImportDirectory":{"path":"/home/ana/Pictures","retain_exif_location":true}})"},
    {"photos.library", "import-directory", R"({"retain_exif_location":false})", "photos.operation",
     R"({"ImportDirectory":{"path":null,"retain_exif_location":false}})"},
    {"photos.library", "reindex-directory", R"({"path":"/srv/photos"})", "photos.operation",
     R"({"ReindexDirectory":{"path":"/srv/photos","retain_exif_location":true}})"},
    {"photos.library", "import", R"({"path":"   "})", "photos.operation",
     R"({"Open":{"path":null}})"},
    {"photos.image:c-open", "save", R"({"path":"/tmp/out.png"})", "photos.operation",
     R"({"Save":{"path":"/tmp/out.png"}})"},
    {"photos.image:c-open", "crop", R"({"region":"0.25,0.25,0.5,0.5"})", "photos.action",
     R"({"SetEdits":{"crop":{"x":0.625,"y":0.25,"w":0.25,"h":0.5},"rotate_quarters":1}})"},
    {"photos.album:trip", "save", R"({})", "photos.action",
     R"({"SaveAlbum":{"id":"photos.album:trip","name":"Trip","photo_ids":["photos.photo:harbour.jpg"],"create":false}})"},
    {"photos.album:trip", "save", R"({"name":"Summer","photo_ids":[]})", "photos.action",
     R"({"SaveAlbum":{"id":"photos.album:trip","name":"Summer","photo_ids":[],"create":false}})"},
    {"photos.album:trip", "rename", R"({"name":" Trip 2 "})", "photos.action",
     R"({"RenameAlbum":{"id":"photos.album:trip","name":"Trip 2"}})"},
    {"photos.photo:harbour.jpg", "set-metadata",
     R"({"folder":" ","people":"Ana,Ben","tags":" sunset ","captured_at":"2024"})", "photos.action",
     R"({"SetMetadata":{"photo_id":"photos.photo:harbour.jpg","folder":null,"people":["Ana","Ben"],"tags":["sunset"],"captured_at":"2024"}})"},
    {"photos.photo:harbour.jpg", "set-location", R"({"latitude":1,"longitude":2})", "photos.action",
     R"({"SetPhotoLocation":{"photo_id":"photos.photo:harbour.jpg","location":{"latitude":1.0,"longitude":2.0,"label":null,"provenance":{"source":"user","scope":"shared"}}}})"},
    {"photos.photo:harbour.jpg", "set-location",
     R"({"latitude":1,"longitude":2,"label":" Pier ","source":"exif"})", "photos.action",
     R"({"SetPhotoLocation":{"photo_id":"photos.photo:harbour.jpg","location":{"latitude":1.0,"longitude":2.0,"label":"Pier","provenance":{"source":"exif","scope":"shared"}}}})"},
};

TEST(PhotosBinders, BuildTheRecordFromTheArguments) {
  // The image was turned once and cropped to its right half.
  const auto registry = registry_of(small_library(), kOpen, Edits{Rect01{0.5, 0, 0.5, 1}, 1});
  // In the first batch case each apply flag decides its field: a blank folder becomes Clear,
  // people are trimmed with the empty item dropped, tags mode clear ignores the tags text,
  // captured_at is Keep because its flag is false, and a location with a latitude but no longitude
  // becomes Clear.
  for (const auto& c : kBinderCases) {
    SCOPED_TRACE(c.resource + "#" + c.action + " " + c.arguments);
    // build_action only binds the arguments into a record, so no document is needed and nothing is
    // written.
    auto built = actions::door::build_action(
        registry, c.resource, c.action, Json::parse(c.arguments), actions::Confirmation::none());
    ASSERT_TRUE(built) << built.error().display();
    EXPECT_EQ(built->kind, c.kind);
    EXPECT_EQ(built->payload, c.payload);
  }
  // A person found across the library: renaming it names both labels.
  const std::string ana = "photos.person:" + hash_bytes(std::string_view("Ana"));
  auto renamed = actions::door::build_action(registry, ana, "rename", Json{{"name", "Anna"}},
                                             actions::Confirmation::none());
  ASSERT_TRUE(renamed);
  // The rename payload carries the old and new name as from and to.
  EXPECT_EQ(renamed->payload, R"({"RenamePerson":{"from":"Ana","to":"Anna"}})");
}

// A mode the binder does not know (one the framework's choices would refuse, given by a caller
// that does not check them) sets the labels.
TEST(PhotosBinders, AnUnknownLabelModeSetsTheLabels) {
  // With no open image the library resource is the first root; the binder is called directly,
  // skipping the framework's check of choices.
  const auto roots = build(small_library());
  const auto& bind =
      std::get<actions::BinderPayload>(roots[0].find_action("set-metadata-batch")->payload).bind;
  const auto built = bind(actions::ActionArgs(Json{{"photo_ids", Json::array({"p"})},
                                                   {"apply_people", true},
                                                   {"people", "Ana"},
                                                   {"people_mode", "ADD"},
                                                   {"apply_tags", true},
                                                   {"tags_mode", "Clear"}}));
  // "ADD" and "Clear" differ in case from the known modes, so both fall back to Set; with no tags
  // text that gives Set with an empty list, and fields with no apply flag come out Keep.
  EXPECT_EQ(built.payload,
            R"({"SetMetadataBatch":{"photo_ids":["p"],"folder":"Keep","people":{"Set":["Ana"]},)"
            R"("tags":{"Set":[]},"captured_at":"Keep","location":"Keep"}})");
}

// Argument errors are the framework's, before any binder runs; nothing is written.
TEST(PhotosBinders, ArgumentErrorsAreInvalidArgumentsAndWriteNothing) {
  // The library is written and committed first so the heads taken below are a fixed baseline for
  // every case.
  const PhotoLibrary library = small_library();
  automerge::Document doc;
  write_library(doc, library);
  doc.commit();
  const auto heads = doc.heads();
  const auto registry = registry_of(library, kOpen);
  struct Case {
    std::string resource, action, arguments, message;
  };
  // List items are counted from 1 in the messages, and the crop pattern accepts only numbers from
  // 0 to 1, so 1.5 is refused here before the binder's own fallback could apply.
  const std::vector<Case> cases = {
      {"photos.library", "set-favorites", R"({"photo_ids":[],"favorite":true})",
       "the argument `photo_ids` must have at least 1 item"},
      {"photos.library", "set-favorites", R"({"photo_ids":["a","a"],"favorite":true})",
       "the argument `photo_ids` must not repeat an item: item 2 repeats item 1"},
      {"photos.library", "set-favorites", R"({"photo_ids":[""],"favorite":true})",
       "item 1 of the argument `photo_ids` must be at least 1 character long"},
      {"photos.library", "set-favorites", R"({"photo_ids":["a"]})",
       "the argument `favorite` is required"},
      {"photos.library", "create-album", R"({"id":"photos.album:x"})",
       "the argument `name` is required"},
      {"photos.library", "set-metadata-batch",
       R"({"photo_ids":["a"],"apply_folder":false,"apply_people":true,"people_mode":"both",
           "apply_tags":false,"apply_captured_at":false,"apply_location":false})",
       "the argument `people_mode` must be one of set, add, remove, clear, not both"},
      {"photos.photo:harbour.jpg", "set-location", R"({"longitude":2})",
       "the argument `latitude` is required"},
      {"photos.photo:harbour.jpg", "set-location", R"({"latitude":"north","longitude":2})",
       "the argument `latitude` must be a number, not a text"},
      {"photos.image:c-open", "crop", R"({"region":"0.2,0.2,1.5,0.5"})",
       "the argument `region` must match the pattern "
       "`^[[:space:]]*(0(\\.[0-9]+)?|1(\\.0+)?)[[:space:]]*,[[:space:]]*(0(\\.[0-9]+)?|1(\\.0+)?)"
       "[[:space:]]*,[[:space:]]*(0(\\.[0-9]+)?|1(\\.0+)?)[[:space:]]*,[[:space:]]*(0(\\.[0-9]+)?"
       "|1(\\.0+)?)[[:space:]]*$`"},
      {"photos.album:trip", "rename", R"({})", "the argument `name` is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource + "#" + c.action);
    // invoke_json validates against the action's parameters before binding, so each case fails as
    // InvalidArguments.
    auto outcome = actions::door::invoke_json(registry, c.resource, c.action,
                                              Json::parse(c.arguments), actions::DocumentRef(doc));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, actions::DoorError::Code::InvalidArguments);
    EXPECT_EQ(outcome.error().message, c.message);
    // Rolling back the pending change and comparing heads shows the failed call left the committed
    // history as it was.
    doc.rollback();
    EXPECT_EQ(doc.heads(), heads);
  }
}

// A path that is not text cannot reach the application: the file and directory commands say so
// as an argument error of their own.
TEST(PhotosBinders, APayloadThatCannotBeSerialisedIsAnArgumentError) {
  const auto roots = build(small_library(), kOpen);
  // The expected message places an invalid UTF-8 byte (0xFF) at index 6, so dumping the payload
  // raises the JSON library's type_error 316.
  const Json bad_path = Json{{"path", std::string("/home/\xff/x")}};
  struct Case {
    std::string resource, action, subject;
  };
  for (const auto& c :
       std::vector<Case>{{"photos.library", "import", "photos file operation"},
                         {"photos.image:c-open", "open", "photos file operation"},
                         {"photos.image:c-open", "save", "photos file operation"},
                         {"photos.library", "import-directory", "photos directory operation"},
                         {"photos.library", "reindex-directory", "photos directory operation"}}) {
    SCOPED_TRACE(c.action);
    const auto* resource = testing::find(roots, c.resource);
    ASSERT_NE(resource, nullptr);
    const auto* spec = resource->find_action(c.action);
    ASSERT_NE(spec, nullptr);
    const auto& binder = std::get<actions::BinderPayload>(spec->payload);
    // The binder catches the serialisation failure itself and returns a quen.invalid_arguments
    // record whose payload names the group, file or directory operation, before the library's
    // message.
    const auto built = binder.bind(actions::ActionArgs(bad_path));
    EXPECT_EQ(built.kind, "quen.invalid_arguments");
    EXPECT_EQ(built.payload, c.subject +
                                 " could not be serialized: [json.exception.type_error.316] "
                                 "invalid UTF-8 byte at index 6: 0xFF");
  }
}

// Device-side commands are published but never carried out here; the library's own changes
// are.
TEST(PhotosBinders, DeviceCommandsAreRefusedAndLibraryChangesApply) {
  const PhotoLibrary library = small_library();
  automerge::Document doc;
  write_library(doc, library);
  doc.commit();
  const auto registry = registry_of(library);
  const auto heads = doc.heads();
  // Opening, importing a directory and recognising text are device-side, so the door refuses each
  // with WindowOnly and the document's heads stay at the baseline.
  for (const auto& [resource, action, args] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"photos.library", "open", "{}"},
           {"photos.library", "import-directory", R"({"path":"/home/ana"})"},
           {"photos.photo:dune.jpg", "recognize-text", "{}"}}) {
    SCOPED_TRACE(action);
    auto outcome = actions::door::invoke_json(registry, resource, action, Json::parse(args),
                                              actions::DocumentRef(doc));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, actions::DoorError::Code::WindowOnly);
    doc.rollback();
    EXPECT_EQ(doc.heads(), heads);
  }
  // The second photograph starts as no favorite, so its favorite action binds SetFavorite true;
  // after commit the stored library reads it back as set.
  auto favorite = actions::door::invoke_json(registry, "photos.photo:dune.jpg", "favorite",
                                             Json::object(), actions::DocumentRef(doc));
  ASSERT_TRUE(favorite) << favorite.error().display();
  doc.commit();
  EXPECT_TRUE(read_library(doc).find_photo("photos.photo:dune.jpg")->favorite);
}

// The label is fixed when the catalogue is built, from the photograph's favorite flag at that
// moment.
TEST(PhotosOperations, FavoriteLabelFollowsTheCurrentValue) {
  const auto roots = build(small_library());
  EXPECT_EQ(testing::find(roots, "photos.photo:harbour.jpg")->find_action("favorite")->label,
            "Remove favorite");
  EXPECT_EQ(testing::find(roots, "photos.photo:dune.jpg")->find_action("favorite")->label,
            "Favorite");
}

// Builds the catalogue once with no ready model and once with one.
TEST(PhotosOperations, ImageAnalysisIsOfferedEitherWayAndSaysWhyWhenNoModelIsReady) {
  for (bool ready : {false, true}) {
    const auto roots = build(small_library(), std::nullopt, {}, ready);
    const auto* photo = testing::find(roots, "photos.photo:dune.jpg");
    const auto* vision = testing::find(roots, "photos.photo:dune.jpg#analysis/vision");
    ASSERT_NE(photo, nullptr);
    ASSERT_NE(vision, nullptr);
    // The photograph's analyze-image and its vision analysis resource's refresh both pass through
    // the same availability wrapper, so each must agree with the flag.
    for (const auto* spec : {photo->find_action("analyze-image"), vision->find_action("refresh")}) {
      ASSERT_NE(spec, nullptr);
      EXPECT_EQ(spec->availability.available, ready);
      if (ready) continue;
      EXPECT_EQ(spec->availability.reason, "local_vision_unavailable");
      EXPECT_EQ(spec->availability.detail,
                "No verified local image-analysis model is ready. Install and start one in "
                "Settings.");
      EXPECT_EQ(spec->description,
                "Unavailable: No verified local image-analysis model is ready. Install and start "
                "one in Settings.");
    }
  }
}

// Four quarter turns count as none, and a crop 0.0000005 from the full frame still counts as the
// whole photograph; a half turn, an offset of 0.00001 or a height of 0.9 each offer reset.
TEST(PhotosOperations, ResetIsOfferedOnlyForEditsThatChangeSomething) {
  struct Case {
    Edits edits;
    bool reset;
  };
  for (const auto& c : std::vector<Case>{{{Rect01{0, 0, 1, 1}, 4}, false},
                                         {{Rect01{0, 0, 1, 1}, 0}, false},
                                         {{Rect01{0.0000005, 0, 0.9999995, 1}, 0}, false},
                                         {{Rect01{0, 0, 1, 1}, 2}, true},
                                         {{Rect01{0.00001, 0, 1, 1}, 0}, true},
                                         {{Rect01{0, 0, 1, 0.9}, 4}, true}}) {
    const auto roots = build(PhotoLibrary{}, kOpen, c.edits);
    EXPECT_EQ(roots[0].find_action("reset") != nullptr, c.reset)
        << c.edits.crop.x << " " << c.edits.crop.h << " " << int(c.edits.rotate_quarters);
  }
  // Without content there is nothing to render edited content from.
  OpenImage by_path = kOpen;
  // Dropping the content makes the resource fall back to a path-based id and removes the export of
  // edited content.
  by_path.content.reset();
  const auto roots = build(PhotoLibrary{}, by_path);
  EXPECT_EQ(roots[0].id, "photos.image:/home/ana/harbour.jpg");
  EXPECT_EQ(roots[0].find_action("export-edited-content"), nullptr);
}

TEST(PhotosCrop, ComposesWithTheCurrentCropAndRotation) {
  struct Case {
    Edits current;
    std::optional<Rect01> region;
    Rect01 expected;
  };
  // Regions are fractions of the current view. Rotations 1 and 5 agree, so turns are taken modulo
  // 4. The left half of a view turned once maps to the source's lower half (0, 0.5, 1, 0.5), and
  // turned twice to its right half. Regions reaching past the frame are clamped: 0.9 plus 0.5
  // leaves a width of 0.1, and (-1, 0.5, 3, -2) becomes (0, 0.5, 1, 0). With no region the current
  // crop is kept.
  const std::vector<Case> cases = {
      {{Rect01{0.5, 0, 0.5, 1}, 0}, Rect01{0.25, 0.25, 0.5, 0.5}, {0.625, 0.25, 0.25, 0.5}},
      {{Rect01{0.5, 0, 0.5, 1}, 1}, Rect01{0.25, 0.25, 0.5, 0.5}, {0.625, 0.25, 0.25, 0.5}},
      {{Rect01{}, 0}, Rect01{0.9, 0.9, 0.5, 0.5}, {0.9, 0.9, 0.1, 0.1}},
      {{Rect01{}, 1}, Rect01{0, 0, 0.5, 1}, {0, 0.5, 1, 0.5}},
      {{Rect01{}, 5}, Rect01{0, 0, 0.5, 1}, {0, 0.5, 1, 0.5}},
      {{Rect01{}, 2}, Rect01{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}},
      {{Rect01{}, 0}, Rect01{-1, 0.5, 3, -2}, {0, 0.5, 1, 0}},
      {{Rect01{0.2, 0.2, 0.5, 0.5}, 3}, std::nullopt, {0.2, 0.2, 0.5, 0.5}},
  };
  for (const auto& c : cases) {
    const Edits out = compose_crop(c.current, c.region);
    // Composition only changes the crop; the rotation always passes through unchanged.
    EXPECT_EQ(out.rotate_quarters, c.current.rotate_quarters);
    EXPECT_NEAR(out.crop.x, c.expected.x, 1e-12);
    EXPECT_NEAR(out.crop.y, c.expected.y, 1e-12);
    EXPECT_NEAR(out.crop.w, c.expected.w, 1e-12);
    EXPECT_NEAR(out.crop.h, c.expected.h, 1e-12);
  }
}

// A region that is not four finite numbers keeps the edits as they are.
TEST(PhotosCrop, AnUnreadableRegionChangesNothing) {
  // The expected payload below is this state serialised unchanged.
  const Edits current{Rect01{0.1, 0.1, 0.5, 0.5}, 1};
  const auto roots = build(PhotoLibrary{}, kOpen, current);
  const auto& bind = std::get<actions::BinderPayload>(roots[0].find_action("crop")->payload).bind;
  const std::string unchanged =
      R"({"SetEdits":{"crop":{"x":0.1,"y":0.1,"w":0.5,"h":0.5},"rotate_quarters":1}})";
  // A missing region, three or five values, non-numbers, NaN and a value that overflows to
  // infinity all yield the current edits.
  for (const Json& args : {Json::object(), Json{{"region", "0.1,0.2,0.3"}},
                           Json{{"region", "a,b,c,d"}}, Json{{"region", "0.1,0.2,0.3,0.4,0.5"}},
                           Json{{"region", "nan,0,1,1"}}, Json{{"region", "1e999,0,1,1"}}}) {
    EXPECT_EQ(bind(actions::ActionArgs(args)).payload, unchanged) << args.dump();
  }
  // Spaces around the numbers are accepted; only a non-empty payload is checked for the full-frame
  // region.
  EXPECT_NE(bind(actions::ActionArgs(Json{{"region", " 0 , 0 , 1 , 1 "}})).payload, "");
}

TEST(PhotosKeys, PlaceKeysRoundHalfAwayFromZeroAndClamp) {
  // Coordinates are scaled by 10,000 and rounded: 0.01001 and 0.01004 both give 100, and ±0.00005
  // rounds away from zero to ±1.
  EXPECT_EQ(place_key(testing::location(0.01001, -0.02, std::nullopt)), "100:-200:");
  EXPECT_EQ(place_key(testing::location(0.01004, -0.02, std::nullopt)), "100:-200:");
  EXPECT_EQ(place_key(testing::location(0.00005, -0.00005, "Pier")), "1:-1:Pier");
  // NaN becomes 0, -1e300 is clamped to the smallest 32-bit integer, and an empty label leaves the
  // suffix empty.
  EXPECT_EQ(place_key(testing::location(std::nan(""), -1e300, "")), "0:-2147483648:");
  // With no label the place falls back to a generic shared-location text.
  EXPECT_EQ(place_label(testing::location(0, 0, std::nullopt)), "Shared location");
}

TEST(PhotosLocalisation, TheResourceHoldsEveryTextOfTheVocabulary) {
  i18n::I18nManager manager;
  ASSERT_TRUE(manager.init("en-US"));
  auto added = manager.add_resource("en-US", en_us_resource());
  ASSERT_TRUE(added) << added.error().message();
  // The English resource must add exactly 49 messages; adding or removing a text changes this
  // count.
  EXPECT_EQ(*added, 49u);
  EXPECT_EQ(photos_text("photos-timeline"), "Timeline");
  EXPECT_EQ(photos_text("photos-photographs"), "photographs");
  EXPECT_EQ(photos_text("photos-open-timeline-day"), "Open day in timeline");
  EXPECT_EQ(photos_text("photos-crop-noop"),
            "Zoom in first — cropping to the whole photograph would change nothing");
  EXPECT_EQ(photos_text("photos-folder"), "Folder");
  // An unknown key comes back as the key itself rather than failing.
  EXPECT_EQ(photos_text("photos-no-such-text"), "photos-no-such-text");
}

}  // namespace
}  // namespace quen::photos

namespace quen::photos {
namespace {

// Device-side commands carry their variant's contract and tags; library changes carry none
// beyond what destroying something adds.
TEST(PhotosOperations, ContractsAndTagsFollowThePayload) {
  // A 2 by 2 image with content "c"; its resource is the first root.
  const auto roots = testing::build(PhotoLibrary{}, OpenImage{"/p.png", "p.png", 2, 2, "c"});
  using Tags = std::vector<std::string>;
  struct Case {
    std::string resource, action;
    Tags tags;
    actions::Permission permission;
    actions::Retry retry;
    bool job;
  };
  // Jobs (library analysis and the people scan) are at-most-once; repeatable views, copies and
  // pause are idempotent; create-album has no tags.
  const std::vector<Case> cases = {
      {"photos.image:c", "view", Tags{"device-local", "presentation"}, actions::Permission::Read,
       actions::Retry::Idempotent, false},
      {"photos.image:c", "copy", Tags{"device-local", "clipboard"}, actions::Permission::Write,
       actions::Retry::Idempotent, false},
      {"photos.image:c", "open", Tags{"device-local", "filesystem", "portal", "sensitive-path"},
       actions::Permission::Write, actions::Retry::AtMostOnce, false},
      {"photos.image:c", "export-edited-content",
       Tags{"device-local", "filesystem", "portal", "sensitive-path"}, actions::Permission::Write,
       actions::Retry::Idempotent, false},
      {"photos.library-analysis", "open", Tags{"device-local", "presentation", "local-analysis"},
       actions::Permission::Read, actions::Retry::Idempotent, false},
      {"photos.library-analysis", "analyze-library",
       Tags{"device-local", "privacy-sensitive", "local-analysis", "explicit-share"},
       actions::Permission::Write, actions::Retry::AtMostOnce, true},
      {"photos.library-analysis", "pause", Tags{"device-local", "local-analysis", "job-control"},
       actions::Permission::Write, actions::Retry::Idempotent, false},
      {"photos.people", "manage-recognition",
       Tags{"device-local", "privacy-sensitive", "signed-model", "settings-route"},
       actions::Permission::Write, actions::Retry::Idempotent, false},
      {"photos.people", "enable-local-recognition",
       Tags{"device-local", "privacy-sensitive", "explicit-consent"}, actions::Permission::Write,
       actions::Retry::Idempotent, false},
      {"photos.people", "scan-local-library",
       Tags{"device-local", "privacy-sensitive", "local-analysis", "biometric", "explicit-consent",
            "not-shared"},
       actions::Permission::Write, actions::Retry::AtMostOnce, true},
      {"photos.library", "import-directory",
       Tags{"device-local", "filesystem", "portal", "sensitive-path"}, actions::Permission::Write,
       actions::Retry::AtMostOnce, false},
      {"photos.library", "create-album", Tags{}, actions::Permission::Write,
       actions::Retry::AtMostOnce, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource + "#" + c.action);
    const auto* resource = testing::find(roots, c.resource);
    ASSERT_NE(resource, nullptr);
    const auto* spec = resource->find_action(c.action);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->tags, c.tags);
    EXPECT_EQ(spec->contract.permission, c.permission);
    EXPECT_EQ(spec->contract.retry, c.retry);
    // A job-flagged case must run in the background and return a job; every other case must do
    // neither.
    EXPECT_EQ(spec->contract.execution == actions::Execution::background(true), c.job);
    EXPECT_EQ(spec->contract.result == actions::ResultKind::job(), c.job);
  }
  const auto* exported = roots[0].find_action("export-edited-content");
  // Exporting edited content produces a quen.content resource rather than a plain result.
  EXPECT_EQ(exported->contract.result, actions::ResultKind::resource("quen.content"));
}

}  // namespace
}  // namespace quen::photos
