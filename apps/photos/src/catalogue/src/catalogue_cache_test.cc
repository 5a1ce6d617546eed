// The kept catalogue is the one a fresh build gives, for every state the document passes
// through: unchanged, changed and committed, changed in an open transaction, another document.
#include <gtest/gtest.h>

#include "catalogue_test_support.h"
#include "quen/photos/catalogue_cache.h"
#include "quen/photos/library.h"

namespace quen::photos {
namespace {

PhotoLibrary cache_two_photographs() {
  PhotoLibrary library;
  library.photos = {testing::photo("harbour.jpg"), testing::photo("beach.jpg")};
  return library;
}

automerge::Document cache_committed_library(const PhotoLibrary& library) {
  automerge::Document doc(*automerge::ActorId::from_hex("c1"));
  write_library(doc, library);
  doc.commit();
  return doc;
}

// The listing with each operation's availability, which the local model's readiness decides.
void render_available(const std::vector<actions::Resource>& resources, std::string& out) {
  for (const auto& resource : resources) {
    for (const auto& action : resource.actions) {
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

std::string fresh_listing(const automerge::Document& doc, bool ready) {
  return cache_listing(build_photos_resources(doc, ready));
}

TEST(PhotosCatalogueCache, AnUnchangedDocumentReusesItsCatalogue) {
  auto doc = cache_committed_library(cache_two_photographs());
  PhotosCatalogueCache cache;
  auto first = cache.resources(doc, false);
  EXPECT_EQ(cache_listing(*first), fresh_listing(doc, false));
  EXPECT_EQ(cache.resources(doc, false), first);
  // Another replica of the same state is the same catalogue.
  auto fork = doc.fork(*automerge::ActorId::from_hex("c2"));
  EXPECT_EQ(cache.resources(fork, false), first);
}

TEST(PhotosCatalogueCache, ACommittedChangeOrTheModelsReadinessBuildsAgain) {
  auto library = cache_two_photographs();
  auto doc = cache_committed_library(library);
  PhotosCatalogueCache cache;
  auto before = cache.resources(doc, false);

  library.photos[0].favorite = true;
  library.photos.push_back(testing::photo("pier.jpg"));
  write_library(doc, library);
  doc.commit();
  auto after = cache.resources(doc, false);
  EXPECT_NE(cache_listing(*after), cache_listing(*before));
  EXPECT_EQ(cache_listing(*after), fresh_listing(doc, false));
  EXPECT_EQ(cache.resources(doc, false), after);

  auto ready = cache.resources(doc, true);
  EXPECT_NE(cache_listing(*ready), cache_listing(*after));
  EXPECT_EQ(cache_listing(*ready), fresh_listing(doc, true));

  // A document of other content is never served the kept catalogue.
  const auto other = cache_committed_library(cache_two_photographs());
  EXPECT_EQ(cache_listing(*cache.resources(other, true)), fresh_listing(other, true));
}

TEST(PhotosCatalogueCache, AnOpenTransactionIsBuiltButNeverKept) {
  auto library = cache_two_photographs();
  auto doc = cache_committed_library(library);
  PhotosCatalogueCache cache;
  const std::string committed = cache_listing(*cache.resources(doc, false));

  library.photos.erase(library.photos.begin());
  write_library(doc, library);
  ASSERT_GT(doc.pending_ops(), 0u);
  EXPECT_EQ(cache_listing(*cache.resources(doc, false)), fresh_listing(doc, false));
  EXPECT_NE(cache_listing(*cache.resources(doc, false)), committed);

  doc.rollback();
  EXPECT_EQ(cache_listing(*cache.resources(doc, false)), committed);
}

}  // namespace
}  // namespace quen::photos
