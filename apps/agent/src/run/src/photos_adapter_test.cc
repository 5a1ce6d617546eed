/*
 * Tests the photos adapter against a room whose library holds two photos. The replica is loaded
 * from the peer's saved snapshot under the agent's photos actor and claimed through the standard
 * application table. The tests check that either library layout is claimed by photos and that an
 * applied action comes back as change bytes the peer can load. They also check that refused or
 * undecodable actions leave heads and pending ops untouched, and that the registry knows the
 * action kind.
 */
#include <gtest/gtest.h>

#include "quen/agent/replicas/application_table.h"
#include "quen/agent/run/photos_adapter.h"
#include "quen/base/content_hash.h"
#include "quen/photos/encoding.h"
#include "quen/photos/library.h"
#include "quen/photos/records_json.h"

namespace quen::agent {
namespace {

using photos::PhotosAction;

photos::LibraryPhoto photo(std::string name) {
  // The tests call this again with the same name to refer to a photo's id, so equal arguments must
  // give an equal id.
  return photos::new_photo({"/pictures/" + name, name, 64, 48, hash_bytes(name)});
}

// The room's copy of the library (as the photos application holds it) and the agent's replica
// made from its snapshot.
struct PhotosRoom {
  automerge::Document peer{automerge::ActorId::random()};
  replicas::ApplicationTable table = replicas::ApplicationTable::standard();
  replicas::Replica replica;

  PhotosRoom() {
    photos::write_library(peer, photos::PhotoLibrary{{photo("a.jpg"), photo("b.jpg")}, {}});
    peer.commit();
    replica.actor = replicas::replica_actor("Claude", "photos");
    replica.author = "Claude";
    // Loading under replica.actor makes the replica's own commits carry that actor, which the
    // publish test checks.
    replica.doc = std::move(*automerge::Document::load(peer.save(), replica.actor));
    replica.app = table.claimant(replica.doc);
  }
};

TEST(PhotosAdapter, TheLibraryIsClaimedByThePhotosApplicationInEitherLayout) {
  PhotosRoom room;
  ASSERT_NE(room.replica.app, nullptr);
  EXPECT_EQ(room.replica.app->short_name, "photos");

  // A document holding only a library key as JSON text is the older layout, and the claimant must
  // still be photos.
  automerge::Document older;
  (void)older.put(automerge::ObjId::root(), automerge::Prop(std::string("library")),
                  photos::to_json_text(photos::PhotoLibrary{}));
  older.commit();
  ASSERT_NE(room.table.claimant(older), nullptr);
  EXPECT_EQ(room.table.claimant(older)->short_name, "photos");
}

TEST(PhotosAdapter, AnAppliedActionIsCommittedUnderTheReplicasActorAndPublishable) {
  PhotosRoom room;
  auto outcome = apply_photos_action(
      room.replica, photos::encode(PhotosAction::SetFavorite{photo("b.jpg").id, true}));
  ASSERT_TRUE(outcome) << outcome.error().message();
  auto* changes = std::get_if<replicas::ChangesToPublish>(&*outcome);
  ASSERT_NE(changes, nullptr);

  // Heads are taken before loading, so changes_since isolates exactly what the outcome's bytes
  // brought: one change.
  const auto heads = room.peer.heads();
  ASSERT_TRUE(room.peer.load_incremental(changes->bytes));
  auto news = room.peer.changes_since(heads);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0].actor, replicas::replica_actor("Claude", "photos"));
  EXPECT_TRUE(photos::read_library(room.peer).find_photo(photo("b.jpg").id)->favorite);
  EXPECT_FALSE(photos::read_library(room.peer).find_photo(photo("a.jpg").id)->favorite);
}

TEST(PhotosAdapter, RefusedOrUndecodableActionsLeaveTheReplicaAsItWas) {
  PhotosRoom room;
  const auto heads = room.replica.doc.heads();
  auto refused = apply_photos_action(
      room.replica, photos::encode(PhotosAction::SetFavorite{"photos.photo:gone", true}));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().detailed().find("that photograph is no longer in the library"),
            std::string::npos);
  // A kind the photos registry cannot decode fails before any edit is opened.
  auto undecodable = apply_photos_action(room.replica, {"photos.action", R"({"Fly":{}})"});
  ASSERT_FALSE(undecodable);
  EXPECT_EQ(room.replica.doc.heads(), heads);
  EXPECT_EQ(room.replica.doc.pending_ops(), 0u);

  // a.jpg is not a favorite, so setting it to false changes nothing, and the outcome says so
  // instead of carrying changes.
  auto unchanged = apply_photos_action(
      room.replica, photos::encode(PhotosAction::SetFavorite{photo("a.jpg").id, false}));
  ASSERT_TRUE(unchanged);
  EXPECT_TRUE(std::holds_alternative<replicas::NothingChanged>(*unchanged));
}

TEST(PhotosAdapter, RegistryKnowsThePhotosActionKind) {
  PhotosRoom room;
  EXPECT_TRUE(photos_registry(room.replica.doc).knows_kind("photos.action"));
}

}  // namespace
}  // namespace quen::agent
