/*
 * Checks the resource tree built for a photo library in three ways: against a stored golden
 * listing of a fixture library, against the tree of the same library after a round trip through a
 * document, and through a table of edge cases run as a parameterised suite. The shared helpers
 * `build`, `render` and `find` turn libraries into roots, print them and search them. The local
 * helpers `child` and `child_ids_of_kind` pick children by id or by kind, so each case can state
 * counts, order and labels directly.
 */
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "catalogue_test_support.h"
#include "quen/base/content_hash.h"
#include "quen/photos/library.h"

namespace quen::photos {
namespace {

using testing::build;
using testing::find;
using testing::location;
using testing::photo;
using testing::provenance;

// 49 photographs (one more than are listed) over 30 capture months, one with a date that does not
// exist; 25 albums (one more than are listed); two photographs whose coordinates share a place
// key; analyses with and without component provenance, a recognised text of 1,000 characters and
// a provenance field too long for a label.
PhotoLibrary fixture_library() {
  PhotoLibrary library;
  for (int i = 0; i < 49; ++i) {
    // Photo ids follow the image name, so the checks below can name a photograph such as
    // "photos.photo:p047.png" directly.
    LibraryPhoto p = photo(fmt::format("IMG_{:04}.jpg", i));
    // Every fifth photograph is a favorite: i = 0, 5, …, 45 gives ten.
    p.favorite = i % 5 == 0;
    if (i % 3 == 0) p.folder = "Trips";
    // Photographs with i % 3 == 2 keep no folder, so the folder dimension does not cover every
    // photograph.
    if (i % 3 == 1) p.folder = "Home";
    // The month cycles over i % 30. For example, i = 0 gives 2020-01, i = 29 gives 2022-06, and i
    // = 30 starts again at 2020-01.
    const int year = 2020 + (i % 30) / 12;
    const int month = 1 + (i % 30) % 12;
    // The first 30 photographs fall on the 1st and the rest on the 15th, so months repeat while
    // days stay distinct.
    p.captured_at = fmt::format("{}-{:02}-{:02}T09:30:00Z", year, month, i < 30 ? 1 : 15);
    if (i % 4 == 0) p.tags = {"sunset", "beach"};
    library.photos.push_back(std::move(p));
  }
  library.photos[0].image.name = "harbour.jpg";
  library.photos[0].people = {"Ana", "Ben"};
  library.photos[1].people = {"Ana"};
  // A name repeated within one photograph's people.
  library.photos[2].people = {"Ana", "Ana"};
  // 2023 is not a leap year, so this capture time gives no timeline entry, but the photograph
  // still counts toward the timeline total.
  library.photos[48].captured_at = "2023-02-29T08:00:00Z";
  // These coordinates and the next ones round to the same place key even though the sources
  // differ, as the edge case on rounding shows for the same values.
  library.photos[3].location = location(0.01001, -0.02, std::nullopt);
  library.photos[4].location = location(0.01004, -0.02, std::nullopt, "device");
  library.photos[5].location = location(43.2965, 5.3698, "Old harbour", "exif");
  // Half a unit in the fourth decimal rounds away from zero, giving 1 and -1 rather than zeros.
  library.photos[6].location = location(0.00005, -0.00005, "Edge");

  ImageAnalysis general_only;
  // Same length as the edge case that expects three parts of 480, 480 and 40 characters.
  general_only.ocr_text = std::string(1000, 'x');
  general_only.provenance = provenance("local-ocr", "deu");
  library.photos[7].analysis = general_only;

  ImageAnalysis components;
  components.description = "A dog asleep on a boat";
  components.objects = {"boat", "rope"};
  components.pets = {"dog"};
  components.people = {"Ana"};
  components.provenance = provenance("user");
  components.ocr_provenance = provenance("local-ocr", "fra");
  components.vision_provenance = provenance("local-vision");
  // A provenance whose model revision is empty.
  components.vision_provenance->model_revision = "";
  library.photos[8].analysis = components;

  ImageAnalysis long_model;
  long_model.ocr_text = "A";
  long_model.objects = {"kite"};
  long_model.provenance = provenance("local-description");
  long_model.provenance.model_id = std::string(500, 'm');
  library.photos[9].analysis = long_model;

  // One album past the 24 that the tree lists.
  for (int a = 0; a < 25; ++a) {
    library.albums.push_back(
        Album{fmt::format("photos.album:a{:02}", a), fmt::format("Album {}", a), {}});
  }
  // The last id matches no photograph, so album 0 counts 2 photographs, not 3.
  library.albums[0].photo_ids = {library.photos[0].id, library.photos[1].id, "photos.photo:gone"};
  return library;
}

TEST(PhotosResourceTree, FixtureLibraryMatchesTheReviewedListing) {
  const PhotoLibrary library = fixture_library();
  const OpenImage open{"/home/ana/harbour.jpg", "harbour.jpg", 4000, 3000, "c-open"};
  // The edits are passed to the open image's operations; the library root is unaffected by them.
  const Edits rotated{Rect01{}, 1};
  const std::string listing = testing::render(build(library, open, rotated));
  const std::string path = std::string(QUEN_SOURCE_DIR) +
                           "/apps/photos/src/catalogue/src/testdata/fixture_library_tree.txt";
  // With QUEN_UPDATE_GOLDEN set, the listing is written first. The temporary stream is closed at
  // the end of this statement, before the file is read back, so the comparison then passes against
  // the fresh listing.
  if (std::getenv("QUEN_UPDATE_GOLDEN")) std::ofstream(path) << listing;
  std::ifstream golden(path);
  // Stops here if the golden file is missing, rather than comparing against an empty expectation.
  ASSERT_TRUE(golden) << path;
  std::stringstream expected;
  expected << golden.rdbuf();
  EXPECT_EQ(listing, expected.str());
}

// The same library read back from a document gives the same tree.
TEST(PhotosResourceTree, ADocumentGivesTheTreeOfTheLibraryItHolds) {
  const PhotoLibrary library = fixture_library();
  automerge::Document doc;
  write_library(doc, library);
  // The document is committed before anything reads it back.
  doc.commit();
  const auto from_doc = build_photos_resources(doc);
  // The document holds no open image, so only the library root is built.
  ASSERT_EQ(from_doc.size(), 1u);  // no open image
  // The document overload decides readiness with local_vision_ready_now(), so the expected tree
  // uses the same value; otherwise labels and operations that depend on readiness could differ.
  const auto expected = build(read_library(doc), std::nullopt, {}, local_vision_ready_now());
  EXPECT_EQ(testing::render(from_doc), testing::render(expected));
  // The round trip keeps all 49 photographs, including the one the tree does not list.
  EXPECT_EQ(read_library(doc).photos.size(), 49u);
}

// Finds a direct child by id with a linear scan. On a miss it records a non-fatal failure and
// returns a static placeholder, so chained lookups keep a valid reference and the test goes on.
const actions::Resource& child(const actions::Resource& parent, std::string_view id) {
  for (const auto& c : parent.children) {
    if (c.id == id) return c;
  }
  static const actions::Resource kNone("(none)", "", "");
  ADD_FAILURE() << parent.id << " has no child " << id;
  return kNone;
}

// Ids of the direct children of one kind, in tree order. The order matters to checks that compare
// first and last entries.
std::vector<std::string> child_ids_of_kind(const actions::Resource& parent, std::string_view kind) {
  std::vector<std::string> ids;
  for (const auto& c : parent.children) {
    if (c.kind == kind) ids.push_back(c.id);
  }
  return ids;
}

// One edge case: a name for the reader, a factory for its library and a check over the built
// roots.
struct TreeCase {
  std::string name;
  std::function<PhotoLibrary()> library;
  std::function<void(const std::vector<actions::Resource>&)> check;
};

// Every photograph is a favorite and carries the single tag "t", so the favorites, timeline and
// tag counts should all equal the number built.
PhotoLibrary numbered(int photos) {
  PhotoLibrary library;
  for (int i = 0; i < photos; ++i) {
    library.photos.push_back(photo(fmt::format("p{:03}.png", i)));
    library.photos.back().favorite = true;
    library.photos.back().tags = {"t"};
  }
  return library;
}

// Cases run in table order and are named by index, so adding a case in the middle renames those
// after it.
const std::vector<TreeCase> kTreeCases = {
    {"empty library: the library and its six collections, nothing else",
     [] { return PhotoLibrary{}; },
     [](const auto& roots) {
       ASSERT_EQ(roots.size(), 1u);
       const auto& library = roots[0];
       std::vector<std::string> ids;
       for (const auto& c : library.children) ids.push_back(c.id);
       // The six collections appear in this fixed order, with no photographs or label resources
       // after them.
       EXPECT_EQ(ids, (std::vector<std::string>{"photos.library-analysis", "photos.favorites",
                                                "photos.albums", "photos.places", "photos.people",
                                                "photos.timeline"}));
       EXPECT_EQ(child(child(library, "photos.timeline"), "photos.timeline#count").label,
                 "0 photographs");
       EXPECT_EQ(child(child(library, "photos.albums"), "photos.albums#count").label, "0 albums");
     }},
    {"49 photographs: 48 listed, all 49 counted", [] { return numbered(49); },
     [](const auto& roots) {
       const auto& library = roots[0];
       const auto photos = child_ids_of_kind(library, "photos.photo");
       // Listing stops at kMaxPhotos. The names are zero-padded, so the 48th is p047.
       ASSERT_EQ(photos.size(), 48u);
       EXPECT_EQ(photos.back(), "photos.photo:p047.png");
       EXPECT_EQ(child(child(library, "photos.favorites"), "photos.favorites#count").label,
                 "49 photographs");
       EXPECT_EQ(child(child(library, "photos.timeline"), "photos.timeline#count").label,
                 "49 photographs");
       const auto tags = child_ids_of_kind(library, "photos.tag");
       ASSERT_EQ(tags.size(), 1u);
       // A label resource's first child is its count fact.
       EXPECT_EQ(find(roots, tags[0])->children[0].label, "49 photographs");
     }},
    {"25 albums: 24 listed, 25 counted",
     [] {
       PhotoLibrary library;
       for (int a = 0; a < 25; ++a) {
         library.albums.push_back({fmt::format("photos.album:{}", a), "A", {}});
       }
       return library;
     },
     [](const auto& roots) {
       const auto& albums = child(roots[0], "photos.albums");
       EXPECT_EQ(child(albums, "photos.albums#count").label, "25 albums");
       EXPECT_EQ(child_ids_of_kind(albums, "photos.album").size(), 24u);
     }},
    {"one album reads 1 album",
     [] {
       PhotoLibrary library;
       library.albums.push_back({"photos.album:one", "One", {}});
       return library;
     },
     [](const auto& roots) {
       EXPECT_EQ(child(child(roots[0], "photos.albums"), "photos.albums#count").label, "1 album");
     }},
    {"30 months and 60 days: the oldest 24 months and 48 days, ascending",
     [] {
       PhotoLibrary library;
       // i = 0 gives 2000-01-01, i = 1 gives 2000-01-02 and i = 59 gives 2002-06-02, so there are
       // 30 months holding two photographs each and 60 days holding one each.
       for (int i = 59; i >= 0; --i) {  // newest first, so that the order is the tree's doing
         library.photos.push_back(photo(fmt::format("d{:02}.png", i)));
         library.photos.back().captured_at = fmt::format(
             "{}-{:02}-{:02}T12:00:00", 2000 + (i / 2) / 12, 1 + (i / 2) % 12, 1 + i % 2);
       }
       return library;
     },
     [](const auto& roots) {
       const auto& timeline = child(roots[0], "photos.timeline");
       const auto months = child_ids_of_kind(timeline, "photos.timeline.month");
       const auto days = child_ids_of_kind(timeline, "photos.timeline.day");
       ASSERT_EQ(months.size(), 24u);
       ASSERT_EQ(days.size(), 48u);
       // The oldest 24 months run 2000-01 through 2001-12; the 48th day, from i = 47, is
       // 2001-12-02.
       EXPECT_EQ(months.front(), "photos.timeline:month:2000-01");
       EXPECT_EQ(months.back(), "photos.timeline:month:2001-12");
       EXPECT_EQ(days.front(), "photos.timeline:day:2000-01-01");
       EXPECT_EQ(days.back(), "photos.timeline:day:2001-12-02");
       EXPECT_EQ(find(roots, months.front())->children[0].label, "2 photographs");
       // Count labels have no singular form, hence "1 photographs".
       EXPECT_EQ(find(roots, days.front())->children[0].label, "1 photographs");
     }},
    {"capture times that are not dates give no timeline entry",
     [] {
       PhotoLibrary library;
       // The check expects only the bare date and the one followed by " noon" to be accepted. 1900
       // is not a leap year, while 2000 and 2024 are.
       for (std::string time : {"2024-02-29", "2023-02-29T00:00", "2024-13-01", "2024-04-31x",
                                "2024/04/01", "24-04-01", "", "1900-02-29", "2000-02-29 noon"}) {
         library.photos.push_back(photo(time + ".png"));
         library.photos.back().captured_at = time;
       }
       return library;
     },
     [](const auto& roots) {
       const auto& timeline = child(roots[0], "photos.timeline");
       EXPECT_EQ(child_ids_of_kind(timeline, "photos.timeline.day"),
                 (std::vector<std::string>{"photos.timeline:day:2000-02-29",
                                           "photos.timeline:day:2024-02-29"}));
       EXPECT_EQ(child_ids_of_kind(timeline, "photos.timeline.month"),
                 (std::vector<std::string>{"photos.timeline:month:2000-02",
                                           "photos.timeline:month:2024-02"}));
     }},
    {"coordinates that round alike share a place; half a unit rounds away from zero",
     [] {
       PhotoLibrary library;
       library.photos = {photo("a.png"), photo("bb.png"), photo("ccc.png"), photo("dddd.png")};
       library.photos[0].location = location(0.01001, -0.02, std::nullopt);
       library.photos[1].location = location(0.01004, -0.02, std::nullopt);
       library.photos[2].location = location(0.00005, -0.00005, "Pier");
       // The expected key "0:2147483647:" shows that a NaN latitude becomes 0 and a longitude of
       // 1e12 clamps to the largest 32-bit int.
       library.photos[3].location = location(std::nan(""), 1e12, std::nullopt);
       return library;
     },
     [](const auto& roots) {
       const auto& places = child(roots[0], "photos.places");
       // All four photographs count as located, including the one with coordinates that are not
       // numbers.
       EXPECT_EQ(child(places, "photos.places#count").label, "4 located photographs");
       // A place id is the hash of its key: latitude and longitude times 10⁴, rounded (0.01001 →
       // 100, -0.02 → -200), then the place name, which is empty here.
       const auto shared = "photos.place:" + hash_bytes(std::string_view("100:-200:"));
       EXPECT_EQ(child(places, shared).label, "Shared location");
       EXPECT_EQ(child(places, shared).children[0].label, "2 photographs");
       const auto pier = "photos.place:" + hash_bytes(std::string_view("1:-1:Pier"));
       EXPECT_EQ(child(places, pier).label, "Pier");
       const auto clamped = "photos.place:" + hash_bytes(std::string_view("0:2147483647:"));
       EXPECT_EQ(child(places, clamped).label, "Shared location");
       // The place's own view names the key; the photograph's map view too.
       EXPECT_EQ(child(places, shared).actions[0].name, "open");
       // The place's open command carries the raw key, not its hash.
       EXPECT_NE(std::get<actions::WindowCommand>(child(places, shared).actions[0].payload)
                     .command.payload.find("100:-200:"),
                 std::string::npos);
     }},
    {"1,000 characters of text: three parts of 480, 480 and 40; one character: no plural",
     [] {
       PhotoLibrary library;
       library.photos = {photo("long.png"), photo("one.png")};
       library.photos[0].analysis = ImageAnalysis{};
       library.photos[0].analysis->ocr_text = std::string(1000, 'q');
       library.photos[1].analysis = ImageAnalysis{};
       library.photos[1].analysis->ocr_text = "Z";
       return library;
     },
     [](const auto& roots) {
       const auto* text = find(roots, "photos.photo:long.png#analysis/ocr/text");
       ASSERT_NE(text, nullptr);
       // 1000 = 480 + 480 + 40.
       EXPECT_EQ(text->label, "Recognized text · 1000 characters · 3 parts");
       ASSERT_EQ(text->children.size(), 3u);
       // Label sizes are in bytes; with ASCII text they equal character counts.
       EXPECT_EQ(text->children[0].label.size(), 480u);
       EXPECT_EQ(text->children[1].label.size(), 480u);
       EXPECT_EQ(text->children[2].label.size(), 40u);
       // Part ids end in their zero-based index.
       EXPECT_EQ(text->children[2].id, "photos.photo:long.png#analysis/ocr/text/2");
       EXPECT_EQ(text->children[2].kind, "photos.analysis.ocr.text.part");
       const auto* one = find(roots, "photos.photo:one.png#analysis/ocr/text");
       ASSERT_NE(one, nullptr);
       EXPECT_EQ(one->label, "Recognized text · 1 character · 1 part");
     }},
    {"parts are cut between characters and at most 12 become children",
     [] {
       PhotoLibrary library;
       library.photos = {photo("utf8.png"), photo("many.png")};
       library.photos[0].analysis = ImageAnalysis{};
       // 479 'a's and "é" take 481 bytes, more than fits in one part, so the first part ends
       // before "é" instead of splitting its UTF-8 bytes. The label counts characters, 481, not
       // bytes, 484.
       library.photos[0].analysis->description = std::string(479, 'a') + "é" + "€";
       library.photos[1].analysis = ImageAnalysis{};
       // 6241 = 480 × 13 + 1, so there are 14 parts, but only the first 12 become children.
       library.photos[1].analysis->description = std::string(480 * 13 + 1, 'b');
       return library;
     },
     [](const auto& roots) {
       const auto* text = find(roots, "photos.photo:utf8.png#analysis/vision/description");
       ASSERT_NE(text, nullptr);
       EXPECT_EQ(text->label, "Description · 481 characters · 2 parts");
       ASSERT_EQ(text->children.size(), 2u);
       EXPECT_EQ(text->children[0].label, std::string(479, 'a'));
       EXPECT_EQ(text->children[1].label, "é€");
       const auto* many = find(roots, "photos.photo:many.png#analysis/vision/description");
       ASSERT_NE(many, nullptr);
       EXPECT_EQ(many->label, "Description · 6241 characters · 14 parts");
       EXPECT_EQ(many->children.size(), 12u);
     }},
    {"OCR text without its own provenance shows the analysis's; no text, no provenance",
     [] {
       PhotoLibrary library;
       library.photos = {photo("ocr.png"), photo("bare.png")};
       library.photos[0].analysis = ImageAnalysis{};
       library.photos[0].analysis->ocr_text = "EXIT";
       // Only the analysis-wide provenance is set here, with no OCR-specific provenance.
       library.photos[0].analysis->provenance = provenance("local-ocr", "nld");
       library.photos[1].analysis = ImageAnalysis{};
       library.photos[1].analysis->provenance = provenance("local-ocr", "nld");
       return library;
     },
     [](const auto& roots) {
       const auto* ocr = find(roots, "photos.photo:ocr.png#analysis/ocr");
       ASSERT_NE(ocr, nullptr);
       const auto& language =
           child(child(*ocr, ocr->id + "/provenance"), ocr->id + "/provenance/language");
       EXPECT_EQ(language.label, "language: nld");
       EXPECT_EQ(language.kind, "photos.analysis.provenance.language");
       // Recognising again keeps the language the text was recognised in.
       EXPECT_NE(std::get<actions::WindowCommand>(ocr->actions[0].payload)
                     .command.payload.find("\"language\":\"nld\""),
                 std::string::npos);
       const auto* bare = find(roots, "photos.photo:bare.png#analysis/ocr");
       ASSERT_NE(bare, nullptr);
       // Without recognised text, the OCR resource has no provenance child.
       EXPECT_EQ(bare->children.size(), 1u);  // the text fact only
       EXPECT_EQ(find(roots, "photos.photo:bare.png#analysis/vision/provenance"), nullptr);
       // With no language known, re-recognition asks for "eng".
       EXPECT_NE(std::get<actions::WindowCommand>(bare->actions[0].payload)
                     .command.payload.find("\"language\":\"eng\""),
                 std::string::npos);
     }},
};

// Parameterised over kTreeCases, one test per case.
class PhotosTreeEdges : public ::testing::TestWithParam<TreeCase> {};

TEST_P(PhotosTreeEdges, Holds) {
  const auto& c = GetParam();
  // The library is built per test, with no open image and default edits.
  c.check(build(c.library()));
}

// Cases are named by index because their descriptions contain spaces and punctuation that gtest
// names do not allow.
INSTANTIATE_TEST_SUITE_P(Cases, PhotosTreeEdges, ::testing::ValuesIn(kTreeCases),
                         [](const auto& info) { return fmt::format("case{}", info.index); });

}  // namespace
}  // namespace quen::photos
