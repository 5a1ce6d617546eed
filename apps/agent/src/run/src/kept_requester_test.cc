// The requester kept between runs must be the one read from the whole history, after every
// kind of change, over a long generated sequence of changes.
#include "quen/agent/run/kept_requester.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quen::agent {
namespace {

automerge::ActorId requester_actor(std::string_view name) {
  return automerge::ActorId(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
}

void write_something(automerge::Document& doc, const std::string& key, int value) {
  ASSERT_TRUE(doc.put(automerge::ObjId::root(), key, std::int64_t{value}));
  doc.commit();
}

// Brings `to` every change of `from` it lacks, as the room delivers them.
void deliver(const automerge::Document& from, automerge::Document& to) {
  for (const auto& chunk : from.change_chunks_since(to.heads())) {
    ASSERT_TRUE(to.load_incremental(chunk));
  }
}

// A document with its layout-creating change from `creator`.
automerge::Document created_by(const automerge::ActorId& creator) {
  automerge::Document doc(creator);
  write_something(doc, "layout", 0);
  return doc;
}

TEST(KeptRequesterTest, FollowsEveryKindOfChangeLikeTheWholeHistory) {
  const auto own = requester_actor("Claude");
  const auto alice = requester_actor("alice");
  const auto bob = requester_actor("bob");
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto doc = created_by(alice);
    doc.set_actor(own);
    auto peer_a = doc.fork(alice);
    auto peer_b = doc.fork(bob);
    KeptRequester kept;
    // Asked before anything was written: only the layout's creation, which asks nothing.
    EXPECT_EQ(kept.of(doc, own), std::nullopt);
    for (int step = 0; step < 120; ++step) {
      const std::string key = "k" + std::to_string(random() % 7);
      switch (random() % 6) {
        case 0:  // the agent's own edit
        case 1:
          write_something(doc, key, step);
          break;
        case 2:  // a person's edit arrives
          deliver(doc, peer_a);
          write_something(peer_a, key, step);
          deliver(peer_a, doc);
          break;
        case 3:  // two people edit at once, and the agent too; merged in either order
          write_something(peer_a, key, step);
          write_something(peer_b, key + "b", step);
          write_something(doc, key + "c", step);
          if (random() % 2) {
            deliver(peer_a, doc);
            deliver(peer_b, doc);
          } else {
            deliver(peer_b, doc);
            deliver(peer_a, doc);
          }
          break;
        case 4: {  // a peer's whole document merged in
          deliver(doc, peer_b);
          write_something(peer_b, key, step);
          auto snapshot = automerge::Document::load(peer_b.save());
          ASSERT_TRUE(snapshot);
          ASSERT_TRUE(doc.merge(*snapshot));
          break;
        }
        case 5:  // rarely, another document takes this one's place
          if (random() % 4 == 0) {
            auto other = created_by(bob);
            write_something(other, key, step);
            auto loaded = automerge::Document::load(other.save(), own);
            ASSERT_TRUE(loaded);
            doc = std::move(*loaded);
            peer_a = doc.fork(alice);
            peer_b = doc.fork(bob);
          }
          break;
      }
      // Asked only now and then, as runs are: several changes may have come in between.
      if (random() % 3 == 0) continue;
      ASSERT_EQ(kept.of(doc, own), requester_of(doc, own)) << "after step " << step;
    }
  }
}

}  // namespace
}  // namespace quen::agent
