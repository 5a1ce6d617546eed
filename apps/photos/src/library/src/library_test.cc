/*
 * Tests the document layout that write_library and read_library share. It inspects the stored
 * objects and values directly, not only what reads return. Layout edge cases run as a
 * parameterized table: each case arranges a document, the document is committed, and the case
 * checks and often writes again. Separate tests cover writes that emit only differences, analysis
 * components, labels merged across replicas, and the open image and edits state. The helpers
 * map_at and text_at return none on any key that is missing or of the wrong shape, so checks can
 * test for absence.
 */
#include <gtest/gtest.h>

#include <functional>

#include "quen/base/content_hash.h"
#include "quen/photos/library.h"
#include "quen/photos/open_image.h"
#include "quen/photos/records_json.h"

namespace quen::photos {
namespace {

using automerge::Document;
using automerge::ObjId;
using automerge::ObjType;
using automerge::Prop;

// Uses the hash of the name as content, so photo(n).id recomputed later finds the entry stored for
// the same name.
LibraryPhoto photo(std::string name) {
  std::string content = hash_bytes(name);
  return new_photo({"/pictures/" + name, name, 640, 480, content});
}

// None when the key is missing, holds a scalar or holds an object of another type; pass
// ObjType::List for the order lists.
std::optional<ObjId> map_at(const Document& doc, const ObjId& obj, std::string key,
                            ObjType type = ObjType::Map) {
  auto value = doc.get(obj, Prop(std::move(key)));
  if (!value || !value->is_object || value->obj_type != type) return std::nullopt;
  return value->obj_id;
}

// None for a missing key, an object or a scalar that is not a string, so a favourite stored as the
// integer 7 gives none.
std::optional<std::string> text_at(const Document& doc, const ObjId& obj, std::string key) {
  auto value = doc.get(obj, Prop(std::move(key)));
  if (!value || value->is_object) return std::nullopt;
  if (auto* text = value->scalar.get_if<std::string>()) return *text;
  return std::nullopt;
}

// Dereferences unchecked, so it works only once the split layout's library map exists.
ObjId library_map(const Document& doc) { return *map_at(doc, ObjId::root(), "photos_library"); }

// Collects image names, not photograph ids, since the cases know the names they imported.
std::vector<std::string> ids_of(const PhotoLibrary& library) {
  std::vector<std::string> ids;
  for (const auto& p : library.photos) ids.push_back(p.image.name);
  return ids;
}

// ---- the layout's edge cases as a table ---------------------------------------------------

struct LayoutCase {
  std::string name;
  std::function<void(Document&)> arrange;
  std::function<void(Document&)> check;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LibraryLayout : public testing::TestWithParam<LayoutCase> {};

// The commit makes the arranged operations one finished change before the check reads or writes
// again.
TEST_P(LibraryLayout, Holds) {
  Document doc;
  GetParam().arrange(doc);
  doc.commit();
  GetParam().check(doc);
}

const LayoutCase kLayoutCases[] = {
    {"EmptyDocumentReadsEmptyAndFirstWriteCreatesTheSchema", [](Document&) {},
     [](Document& doc) {
       // An empty document reads as an empty library; the first write then has to create all 19
       // maps and both lists.
       EXPECT_EQ(read_library(doc), PhotoLibrary{});
       write_library(doc, PhotoLibrary{{photo("a.jpg")}, {}});
       const ObjId lib = library_map(doc);
       for (const char* key :
            {"photos", "photo_core", "photo_favorite", "photo_folder", "photo_people", "photo_tags",
             "photo_captured_at", "photo_analysis", "photo_analysis_ocr", "photo_analysis_vision",
             "photo_location", "albums", "removed_photos", "removed_albums", "metadata_folders",
             "metadata_people", "metadata_tags", "metadata_objects", "metadata_pets"}) {
         EXPECT_TRUE(map_at(doc, lib, key)) << key;
       }
       EXPECT_TRUE(map_at(doc, lib, "photo_order", ObjType::List));
       EXPECT_TRUE(map_at(doc, lib, "album_order", ObjType::List));
       EXPECT_EQ(ids_of(read_library(doc)), std::vector<std::string>{"a.jpg"});
     }},
    {"OlderSingleKeyLibraryIsReadAndMovedByTheFirstWrite",
     [](Document& doc) {
       LibraryPhoto p = photo("old.jpg");
       p.tags = {"sea"};
       // The older layout is one JSON text of the whole library at the root key "library".
       PhotoLibrary older{{p}, {Album{"photos.album:a", "A", {p.id}}}};
       (void)doc.put(ObjId::root(), Prop(std::string("library")), to_json_text(older));
     },
     [](Document& doc) {
       PhotoLibrary before = read_library(doc);
       ASSERT_EQ(before.photos.size(), 1u);
       EXPECT_EQ(before.photos[0].tags, std::vector<std::string>{"sea"});
       PhotoLibrary after = before;
       after.photos[0].favorite = true;
       write_library(doc, after);
       // The write moves the library into the split layout and removes the root key.
       EXPECT_FALSE(doc.get(ObjId::root(), Prop(std::string("library"))));
       EXPECT_EQ(read_library(doc), after);
       EXPECT_TRUE(text_at(doc, *map_at(doc, library_map(doc), "photo_core"), after.photos[0].id));
     }},
    {"TombstoneKeepsEntriesAndReimportReusesIdAndPosition",
     [](Document& doc) {
       write_library(doc, PhotoLibrary{{photo("a.jpg"), photo("b.jpg"), photo("c.jpg")}, {}});
     },
     [](Document& doc) {
       PhotoLibrary library = read_library(doc);
       const LibraryPhoto removed = library.photos[0];
       library.photos.erase(library.photos.begin());
       write_library(doc, library);
       const ObjId lib = library_map(doc);
       // The removed photograph keeps its core entry, and the order list keeps all three ids.
       EXPECT_TRUE(text_at(doc, *map_at(doc, lib, "photo_core"), removed.id));
       EXPECT_EQ(doc.length(*map_at(doc, lib, "photo_order", ObjType::List)), 3u);
       EXPECT_EQ(ids_of(read_library(doc)), (std::vector<std::string>{"b.jpg", "c.jpg"}));

       library.photos.push_back(photo("a.jpg"));
       write_library(doc, library);
       // The re-imported photograph gets its id back, and its old first place, without a new order
       // entry.
       EXPECT_EQ(ids_of(read_library(doc)), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
       EXPECT_EQ(doc.length(*map_at(doc, lib, "photo_order", ObjType::List)), 3u);
     }},
    {"ReimportAfterRemovalDoesNotBringBackOldLabels",
     [](Document& doc) {
       LibraryPhoto p = photo("a.jpg");
       p.people = {"Ann"};
       write_library(doc, PhotoLibrary{{p, photo("b.jpg")}, {}});
     },
     [](Document& doc) {
       write_library(doc, PhotoLibrary{{photo("b.jpg")}, {}});
       write_library(doc, PhotoLibrary{{photo("b.jpg"), photo("a.jpg")}, {}});
       auto library = read_library(doc);
       ASSERT_EQ(library.photos.size(), 2u);
       // Labels from before the removal are not restored on re-import.
       EXPECT_TRUE(library.find_photo(photo("a.jpg").id)->people.empty());
     }},
    {"UnlistedCoreIdsAreReadAfterTheListedOnes",
     [](Document& doc) {
       write_library(doc, PhotoLibrary{{photo("z.jpg")}, {}});
       auto core = *map_at(doc, library_map(doc), "photo_core");
       for (const char* name : {"b.jpg", "a.jpg"}) {
         auto p = photo(name);
         (void)doc.put(core, Prop(p.id + "-unlisted-" + name), to_json_text(p.image));
       }
     },
     [](Document& doc) {
       auto names = ids_of(read_library(doc));
       ASSERT_EQ(names.size(), 3u);
       EXPECT_EQ(names[0], "z.jpg");  // listed first, then the others in key order
       EXPECT_EQ(names.size(), 3u);
     }},
    {"FolderNoneIsStoredAsTheTextNull",
     [](Document& doc) {
       // Sets a folder first, so that resetting it later overwrites an existing value.
       LibraryPhoto p = photo("a.jpg");
       p.folder = "Trips";
       write_library(doc, PhotoLibrary{{p}, {}});
     },
     [](Document& doc) {
       auto library = read_library(doc);
       library.photos[0].folder.reset();
       write_library(doc, library);
       auto folders = *map_at(doc, library_map(doc), "photo_folder");
       // A missing folder is written as the JSON text null, not by deleting the key.
       EXPECT_EQ(text_at(doc, folders, library.photos[0].id), "null");
       EXPECT_EQ(read_library(doc), library);
     }},
    {"FolderIsStoredAsAJsonStringLiteral",
     [](Document& doc) {
       LibraryPhoto p = photo("a.jpg");
       p.folder = "Trips";
       p.favorite = true;
       write_library(doc, PhotoLibrary{{p}, {}});
     },
     [](Document& doc) {
       const ObjId lib = library_map(doc);
       const std::string id = photo("a.jpg").id;
       // Every field value is JSON text: a string gains quotes, a boolean reads true, and an unset
       // time reads null.
       EXPECT_EQ(text_at(doc, *map_at(doc, lib, "photo_folder"), id), "\"Trips\"");
       EXPECT_EQ(text_at(doc, *map_at(doc, lib, "photo_favorite"), id), "true");
       EXPECT_EQ(text_at(doc, *map_at(doc, lib, "photo_captured_at"), id), "null");
     }},
    {"OlderPerPhotographMapsAreRead",
     [](Document& doc) {
       auto lib = *doc.put_object(ObjId::root(), Prop(std::string("photos_library")), ObjType::Map);
       auto photos = *doc.put_object(lib, Prop(std::string("photos")), ObjType::Map);
       auto entry =
           *doc.put_object(photos, Prop(std::string("photos.photo:path:/x.jpg")), ObjType::Map);
       (void)doc.put(entry, Prop(std::string("name")), "x.jpg");
       (void)doc.put(entry, Prop(std::string("path")), "/x.jpg");
       (void)doc.put(entry, Prop(std::string("width")), std::int64_t{30});
       (void)doc.put(entry, Prop(std::string("height")), std::uint64_t{20});
       (void)doc.put(entry, Prop(std::string("favorite")), true);
       auto tags = *doc.put_object(entry, Prop(std::string("tags")), ObjType::List);
       (void)doc.insert(tags, 0, "sea");
     },
     [](Document& doc) {
       auto library = read_library(doc);
       ASSERT_EQ(library.photos.size(), 1u);
       const auto& p = library.photos[0];
       EXPECT_EQ(p.id, "photos.photo:path:/x.jpg");
       // The older map has no content, so the read gives none for it.
       EXPECT_EQ(p.image, (OpenImage{"/x.jpg", "x.jpg", 30, 20, std::nullopt}));
       EXPECT_TRUE(p.favorite);
       EXPECT_EQ(p.tags, std::vector<std::string>{"sea"});
     }},
    {"RemovedAlbumIsSkippedAndListMembershipIsRead",
     [](Document& doc) {
       write_library(
           doc, PhotoLibrary{{photo("a.jpg")},
                             {Album{"photos.album:a", "A", {}}, Album{"photos.album:b", "B", {}}}});
       auto albums = *map_at(doc, library_map(doc), "albums");
       auto b = *map_at(doc, albums, "photos.album:b");
       // The list is added by hand to album b, which the write had left without members.
       auto list = *doc.put_object(b, Prop(std::string("photo_ids")), ObjType::List);
       (void)doc.insert(list, 0, photo("a.jpg").id);
     },
     [](Document& doc) {
       auto library = read_library(doc);
       ASSERT_EQ(library.albums.size(), 2u);
       EXPECT_EQ(library.albums[1].photo_ids, std::vector<std::string>{photo("a.jpg").id});
       library.albums.erase(library.albums.begin());
       write_library(doc, library);
       auto after = read_library(doc);
       ASSERT_EQ(after.albums.size(), 1u);
       EXPECT_EQ(after.albums[0].id, "photos.album:b");
     }},
    {"MalformedValuesReadAsEmpty",
     [](Document& doc) {
       write_library(doc, PhotoLibrary{{photo("a.jpg"), photo("b.jpg")}, {}});
       const ObjId lib = library_map(doc);
       (void)doc.put(*map_at(doc, lib, "photo_core"), Prop(photo("a.jpg").id), "{broken");
       (void)doc.put(*map_at(doc, lib, "photo_location"), Prop(photo("b.jpg").id), "[1]");
       (void)doc.put(*map_at(doc, lib, "photo_favorite"), Prop(photo("b.jpg").id), 7);
     },
     [](Document& doc) {
       // Broken core JSON drops photograph a entirely; for b, a location that is not an object
       // reads as none and a non-text favourite reads as false.
       auto library = read_library(doc);
       ASSERT_EQ(ids_of(library), std::vector<std::string>{"b.jpg"});
       EXPECT_FALSE(library.photos[0].location);
       EXPECT_FALSE(library.photos[0].favorite);
     }},
    {"MetadataIndexCountsLabelsUnderHashedKeys",
     [](Document& doc) {
       LibraryPhoto a = photo("a.jpg"), b = photo("b.jpg");
       a.people = {"Ann"};
       b.people = {"Ann", "Bea"};
       a.folder = "Trips";
       write_library(doc, PhotoLibrary{{a, b}, {}});
     },
     [](Document& doc) {
       const ObjId lib = library_map(doc);
       auto people = *map_at(doc, lib, "metadata_people");
       EXPECT_EQ(text_at(doc, people, "photos.person:" + hash_bytes(std::string_view("Ann"))),
                 R"({"label":"Ann","count":2})");
       // Ann counts 2 and Bea 1, giving two entries; only a has a folder, giving one folder entry.
       EXPECT_EQ(doc.length(people), 2u);
       EXPECT_EQ(doc.length(*map_at(doc, lib, "metadata_folders")), 1u);
       auto library = read_library(doc);
       library.photos[1].people = {"Ann"};
       write_library(doc, library);
       // Once b keeps only Ann, Bea's count falls to zero and her entry goes, leaving one.
       EXPECT_EQ(doc.length(people), 1u);
     }},
};

// Names each instance after its case, so case names must stay valid test-name characters.
INSTANTIATE_TEST_SUITE_P(Cases, LibraryLayout, testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return info.param.name; });

// ---- writing only differences ---------------------------------------------------------------

TEST(WriteLibrary, OnePhotographChangeTouchesOnlyThatPhotograph) {
  // Fifty photographs make the count meaningful: a rewrite of everything would give far more than
  // one operation.
  Document doc;
  PhotoLibrary library;
  for (int i = 0; i < 50; ++i) library.photos.push_back(photo("p" + std::to_string(i) + ".jpg"));
  write_library(doc, library);
  doc.commit();
  library.photos[7].favorite = true;
  write_library(doc, library);
  // Flipping one favourite rewrites only that photograph's photo_favorite value.
  EXPECT_EQ(doc.pending_ops(), 1u);
  doc.commit();
  write_library(doc, library);
  EXPECT_EQ(doc.pending_ops(), 0u) << "writing the same library again changes nothing";
}

// The OCR component lands in photo_analysis_ocr under the photograph's id, as JSON text that reads
// back on its own.
TEST(WriteLibrary, AnalysisComponentsAreStoredApartAndReadBack) {
  Document doc;
  LibraryPhoto p = photo("a.jpg");
  ImageAnalysis analysis;
  analysis.ocr_text = "EXIT";
  analysis.description = "a door";
  analysis.objects = {"door"};
  analysis.provenance = {"local-vision", "quen-vision", "m", "", "", *p.image.content, "shared"};
  analysis.ocr_provenance = analysis.provenance;
  analysis.vision_provenance = analysis.provenance;
  p.analysis = analysis;
  write_library(doc, PhotoLibrary{{p}, {}});
  const ObjId lib = library_map(doc);
  auto ocr = read_json_text<OcrAnalysisComponent>(
      *text_at(doc, *map_at(doc, lib, "photo_analysis_ocr"), p.id));
  ASSERT_TRUE(ocr);
  EXPECT_EQ(ocr->text, "EXIT");
  EXPECT_EQ(read_library(doc).photos[0], p);
  // A newer OCR component wins over the text of the base analysis.
  OcrAnalysisComponent newer{"ENTRY", analysis.provenance};
  (void)doc.put(*map_at(doc, lib, "photo_analysis_ocr"), Prop(p.id), to_json_text(newer));
  EXPECT_EQ(read_library(doc).photos[0].analysis->ocr_text, "ENTRY");
}

// ---- replicas merging ---------------------------------------------------------------------

TEST(LibraryMerge, DifferentPeopleAddedOnTwoReplicasAreBothKept) {
  // Two replicas share one saved history under distinct actors, then change the same photograph
  // concurrently.
  Document first(automerge::ActorId::random());
  write_library(first, PhotoLibrary{{photo("a.jpg")}, {}});
  first.commit();
  auto bytes = first.save();
  auto second = Document::load(bytes, automerge::ActorId::random());
  ASSERT_TRUE(second);

  auto on_first = read_library(first);
  on_first.photos[0].people = {"Ann"};
  write_library(first, on_first);
  first.commit();
  auto on_second = read_library(*second);
  on_second.photos[0].people = {"Bea"};
  on_second.photos[0].tags = {"sea"};
  write_library(*second, on_second);
  second->commit();

  ASSERT_TRUE(first.merge(*second));
  ASSERT_TRUE(second->merge(first));
  for (Document* doc : {&first, &*second}) {
    auto merged = read_library(*doc).photos.at(0);
    // Concurrent people lists are joined, not resolved to one side; tags changed on one side only
    // survive unchanged.
    EXPECT_EQ(merged.people, (std::vector<std::string>{"Ann", "Bea"}));
    EXPECT_EQ(merged.tags, std::vector<std::string>{"sea"});
  }
}

// ---- the open image --------------------------------------------------------------------------

TEST(OpenImageState, OpeningAddsThePhotographAndResetsEditsClosingRemovesIt) {
  // An empty document has no open image and default edits.
  Document doc;
  EXPECT_FALSE(read_open_image(doc));
  EXPECT_EQ(read_edits(doc), Edits{});
  write_edits(doc, Edits{{0.1, 0.1, 0.5, 0.5}, 2});
  EXPECT_EQ(read_edits(doc).rotate_quarters, 2);
  auto image = photo("a.jpg").image;
  // Opening adds the image to the library and resets edits written before it.
  open_image(doc, image);
  EXPECT_EQ(read_open_image(doc), image);
  EXPECT_EQ(read_edits(doc), Edits{});
  EXPECT_EQ(ids_of(read_library(doc)), std::vector<std::string>{"a.jpg"});
  close_image(doc);
  EXPECT_FALSE(read_open_image(doc));
  EXPECT_EQ(ids_of(read_library(doc)), std::vector<std::string>{"a.jpg"});
}

// Older edits keep rotate_quarters as text in a map at the root key "edits".
TEST(OpenImageState, OlderEditsAreReadAndRetiredOnWrite) {
  Document doc;
  auto older = *doc.put_object(ObjId::root(), Prop(std::string("edits")), ObjType::Map);
  (void)doc.put(older, Prop(std::string("rotate_quarters")), "3");
  EXPECT_EQ(read_edits(doc).rotate_quarters, 3);
  write_edits(doc, read_edits(doc));
  // Writing edits removes the older map while keeping its values.
  EXPECT_FALSE(doc.get(ObjId::root(), Prop(std::string("edits"))));
  EXPECT_EQ(read_edits(doc).rotate_quarters, 3);
}

// Two replicas write the root key "image" concurrently, one with text that is not an image; the
// read is expected to give the readable one, whichever value the merge shows first.
TEST(OpenImageState, FirstReadableOfConcurrentImagesIsUsed) {
  Document a(automerge::ActorId::random());
  (void)a.put(ObjId::root(), Prop(std::string("x")), 1);
  a.commit();
  auto b = Document::load(a.save(), automerge::ActorId::random());
  ASSERT_TRUE(b);
  (void)a.put(ObjId::root(), Prop(std::string("image")), "not an image");
  a.commit();
  OpenImage image = photo("b.jpg").image;
  (void)b->put(ObjId::root(), Prop(std::string("image")), to_json_text(image));
  b->commit();
  ASSERT_TRUE(a.merge(*b));
  EXPECT_EQ(read_open_image(a), image);
}

}  // namespace
}  // namespace quen::photos
