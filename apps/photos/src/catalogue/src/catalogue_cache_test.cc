// The kept catalogue is the one a fresh build gives, for every state the document passes
// through: unchanged, changed and committed, changed in an open transaction, another document.
#include <gtest/gtest.h>

#include <functional>

#include "catalogue_test_support.h"
#include "quen/photos/catalogue_cache.h"
#include "quen/photos/library.h"

namespace quen::photos {
namespace {

// Two distinct photographs, enough for a change to show in the listing.
PhotoLibrary cache_two_photographs() {
  PhotoLibrary library;
  library.photos = {testing::photo("harbour.jpg"), testing::photo("beach.jpg")};
  return library;
}

automerge::Document cache_committed_library(const PhotoLibrary& library) {
  // Committed so pending_ops is zero and the cache keys on the heads.
  automerge::Document doc(*automerge::ActorId::from_hex("c1"));
  write_library(doc, library);
  doc.commit();
  return doc;
}

// The listing with each operation's availability, which the local model's readiness decides.
void render_available(const std::vector<actions::Resource>& resources, std::string& out) {
  for (const auto& resource : resources) {
    for (const auto& action : resource.actions) {
      // Unavailable operations end with " -", so the readiness that decides availability shows in
      // the listing.
      out += resource.id + " " + action.name + (action.availability.available ? "\n" : " -\n");
    }
    render_available(resource.children, out);
  }
}

std::string cache_listing(const std::vector<actions::Resource>& resources) {
  std::string out = testing::render(resources);
  render_available(resources, out);
  return out;
}

// A build with no cache, the reference every cached result is compared to.
std::string fresh_listing(const automerge::Document& doc, bool ready) {
  return cache_listing(build_photos_resources(doc, ready));
}

TEST(PhotosCatalogueCache, AnUnchangedDocumentReusesItsCatalogue) {
  auto doc = cache_committed_library(cache_two_photographs());
  PhotosCatalogueCache cache;
  auto first = cache.resources(doc, false);
  EXPECT_EQ(cache_listing(*first), fresh_listing(doc, false));
  // The same pointer, not merely an equal listing: the second call must return the kept vector.
  EXPECT_EQ(cache.resources(doc, false), first);
  // Another replica of the same state is the same catalogue.
  auto fork = doc.fork(*automerge::ActorId::from_hex("c2"));
  // The fork has the same heads, so it is served the kept catalogue even though it is another
  // document object.
  EXPECT_EQ(cache.resources(fork, false), first);
}

TEST(PhotosCatalogueCache, ACommittedChangeOrTheModelsReadinessBuildsAgain) {
  auto library = cache_two_photographs();
  auto doc = cache_committed_library(library);
  PhotosCatalogueCache cache;
  auto before = cache.resources(doc, false);

  // A changed field and an appended photograph, committed together.
  library.photos[0].favorite = true;
  library.photos.push_back(testing::photo("pier.jpg"));
  write_library(doc, library);
  doc.commit();
  auto after = cache.resources(doc, false);
  EXPECT_NE(cache_listing(*after), cache_listing(*before));
  EXPECT_EQ(cache_listing(*after), fresh_listing(doc, false));
  EXPECT_EQ(cache.resources(doc, false), after);

  // Same heads, but a different readiness, builds again.
  auto ready = cache.resources(doc, true);
  EXPECT_NE(cache_listing(*ready), cache_listing(*after));
  EXPECT_EQ(cache_listing(*ready), fresh_listing(doc, true));

  // A document of other content is never served the kept catalogue.
  const auto other = cache_committed_library(cache_two_photographs());
  // No report is passed, so the kept library is dropped and this document's library is read whole.
  EXPECT_EQ(cache_listing(*cache.resources(other, true)), fresh_listing(other, true));
}

TEST(PhotosCatalogueCache, AnOpenTransactionIsBuiltButNeverKept) {
  auto library = cache_two_photographs();
  auto doc = cache_committed_library(library);
  PhotosCatalogueCache cache;
  const std::string committed = cache_listing(*cache.resources(doc, false));

  library.photos.erase(library.photos.begin());
  write_library(doc, library);
  // Guards the premise: without pending operations the calls below would not take the uncommitted
  // path.
  ASSERT_GT(doc.pending_ops(), 0u);
  EXPECT_EQ(cache_listing(*cache.resources(doc, false)), fresh_listing(doc, false));
  EXPECT_NE(cache_listing(*cache.resources(doc, false)), committed);

  doc.rollback();
  // The uncommitted builds left the kept catalogue alone, so after rollback the heads match and
  // the committed listing returns.
  EXPECT_EQ(cache_listing(*cache.resources(doc, false)), committed);
}

// Follows a document as the agent does: the change report since the last build.
class FollowedCatalogue {
 public:
  explicit FollowedCatalogue(automerge::Document& doc) : doc_(doc) {
    // Reporting is switched on and the pending report discarded, so the first listing sees only
    // changes made after construction.
    doc_.report_changes(true);
    (void)doc_.take_changes();
    heads_ = doc_.heads();
    (void)cache_.resources(doc_, false);
  }

  std::string listing() {
    const automerge::ChangeReport report = doc_.take_changes();
    // The report starts at the previous listing's heads, which are the heads the cache built from,
    // so it can be followed.
    const ReportedChanges changes{heads_, report};
    auto built = cache_.resources(doc_, false, &changes);
    // Taken after the build, so the next report starts where this build stood.
    heads_ = doc_.heads();
    return cache_listing(*built);
  }
  PhotosCatalogueCache::Source source() const { return cache_.last_source(); }

 private:
  automerge::Document& doc_;
  PhotosCatalogueCache cache_;
  std::vector<automerge::ChangeHash> heads_;
};

TEST(PhotosCatalogueCache, AFollowedChangeBuildsWhatAFreshBuildGives) {
  PhotoLibrary library;
  for (int i = 0; i < 6; ++i) {
    auto p = testing::photo("p" + std::to_string(i) + ".jpg");
    // Two alternating tags, so changing one photograph still leaves each tag counted by others.
    p.tags = {"tag " + std::to_string(i % 2)};
    // Days 2024-05-01 to 2024-05-06: each photograph has its own day, and all share one month.
    p.captured_at = "2024-05-0" + std::to_string(i + 1) + "T10:00:00Z";
    library.photos.push_back(std::move(p));
  }
  // Two photographs at one place, one with an empty label: the first in the library names it.
  library.photos[1].location = testing::location(43.3, 5.4, "");
  // Same coordinates with an empty label and with no label give one key, so they form one place;
  // photograph 1 comes first and names it.
  library.photos[3].location = testing::location(43.3, 5.4, std::nullopt);
  auto doc = cache_committed_library(library);
  FollowedCatalogue followed(doc);

  struct Change {
    const char* name;
    std::function<void(PhotoLibrary&)> edit;
  };
  // The edits run in order on one document, each committed and then followed: removing photograph
  // 1 leaves photograph 3 to name the place, and the next edit moves photograph 0 into that place
  // ahead of it, so the name changes with library order alone.
  const Change changes[] = {
      {"favourite", [](PhotoLibrary& l) { l.photos[2].favorite = true; }},
      {"tags",
       [](PhotoLibrary& l) {
         l.photos[0].tags = {"harbour", "tag 1"};
       }},
      {"capture day", [](PhotoLibrary& l) { l.photos[4].captured_at = "2023-01-31T00:00:00Z"; }},
      {"appended", [](PhotoLibrary& l) { l.photos.push_back(testing::photo("new.jpg")); }},
      {"first of a place removed", [](PhotoLibrary& l) { l.photos.erase(l.photos.begin() + 1); }},
      {"place named again",
       [](PhotoLibrary& l) { l.photos[0].location = testing::location(43.3, 5.4, ""); }},
      {"album",
       [](PhotoLibrary& l) {
         // A change outside the photographs must still be followed.
         l.albums.push_back({"photos.album:x", "X", {l.photos[0].id}});
       }},
      {"inserted first",
       [](PhotoLibrary& l) { l.photos.insert(l.photos.begin(), testing::photo("first.jpg")); }},
  };
  for (const auto& change : changes) {
    library = read_library(doc);
    change.edit(library);
    write_library(doc, library);
    doc.commit();
    EXPECT_EQ(followed.listing(), fresh_listing(doc, false)) << change.name;
    // Every change must be followed, never read whole, and still match the fresh build.
    EXPECT_EQ(followed.source(), PhotosCatalogueCache::Source::Followed) << change.name;
  }
}

}  // namespace
}  // namespace quen::photos
