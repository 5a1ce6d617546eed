// The history listing kept from look to look is the one read from every change.
#include "quen/wp/revision_listing.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quen::wp {
namespace {

// What the catalogue shows of a listing: its size and, per recent change, hash and message.
std::string described(const RevisionListing& listing) {
  std::string out = std::to_string(listing.total) + ":";
  for (const auto& change : listing.recent) {
    out += " " + change.hash.hex() + "=" + change.message.value_or("-");
  }
  return out;
}

void edit(automerge::Document& doc, const std::string& key, bool with_message) {
  ASSERT_TRUE(doc.put(automerge::ObjId::root(), key, std::int64_t{1}));
  automerge::CommitOptions options;
  if (with_message) options.message = "edit " + key;
  doc.commit(options);
}

TEST(KeptRevisions, EqualsAFreshListingAfterEveryKindOfChange) {
  struct Kind {
    std::string name;
    std::function<void(automerge::Document&, automerge::Document&, int)> make;
    bool replaces = false;
  };
  const std::vector<Kind> kinds = {
      {"local edit",
       [](auto& local, auto&, int n) { edit(local, "l" + std::to_string(n), n % 2); }},
      {"several local edits",
       [](auto& local, auto&, int n) {
         for (int i = 0; i < 70; ++i) edit(local, "m" + std::to_string(n * 100 + i), i % 3);
       }},
      {"peer change applied",
       [](auto& local, auto& peer, int n) {
         edit(peer, "p" + std::to_string(n), true);
         ASSERT_TRUE(local.apply_changes(peer.change_chunks_since(local.heads())));
       }},
      {"concurrent edits merged",
       [](auto& local, auto& peer, int n) {
         edit(peer, "c" + std::to_string(n), false);
         edit(local, "d" + std::to_string(n), true);
         ASSERT_TRUE(local.merge(peer));
         ASSERT_TRUE(peer.merge(local));
       }},
      {"replaced by the peer's snapshot",
       [](auto& local, auto& peer, int n) {
         ASSERT_TRUE(peer.merge(local));
         edit(peer, "s" + std::to_string(n), true);
         auto loaded = automerge::Document::load(peer.save());
         ASSERT_TRUE(loaded);
         local = std::move(*loaded);
       },
       true},
      {"replaced by another history",
       [](auto& local, auto&, int n) {
         automerge::Document other;
         for (int i = 0; i <= n % 5; ++i) edit(other, "o" + std::to_string(i), true);
         local = std::move(other);
       },
       true},
  };
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 random(seed);
    automerge::Document local;
    automerge::Document peer;
    KeptRevisions kept;
    for (int step = 0; step < 150; ++step) {
      const Kind& kind = kinds[random() % kinds.size()];
      SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": " +
                   kind.name);
      kind.make(local, peer, step);
      // The owner of a replaced document says so; the listing is not looked at after every
      // change.
      if (kind.replaces) kept.forget();
      if (random() % 2 == 0) continue;
      ASSERT_EQ(described(kept.of(local)), described(list_revisions(local)));
    }
  }
}

TEST(KeptRevisions, ReadsAnotherHistoryWholeEvenWhenNotTold) {
  automerge::Document doc;
  for (int i = 0; i < 3; ++i) edit(doc, "a" + std::to_string(i), true);
  KeptRevisions kept;
  ASSERT_EQ(kept.of(doc).total, 3u);
  automerge::Document other;
  edit(other, "b", false);
  doc = std::move(other);
  EXPECT_EQ(described(kept.of(doc)), described(list_revisions(doc)));
}

TEST(RevisionListing, ShowsTheLastChangesOfALongHistory) {
  automerge::Document doc;
  EXPECT_EQ(list_revisions(doc).total, 0u);
  EXPECT_TRUE(list_revisions(doc).recent.empty());
  for (int i = 0; i < 100; ++i) edit(doc, "k" + std::to_string(i), true);
  const RevisionListing listing = list_revisions(doc);
  EXPECT_EQ(listing.total, 100u);
  ASSERT_EQ(listing.recent.size(), RevisionListing::kShown);
  EXPECT_EQ(listing.recent.front().message, "edit k36");
  EXPECT_EQ(listing.recent.back().message, "edit k99");
}

}  // namespace
}  // namespace quen::wp
