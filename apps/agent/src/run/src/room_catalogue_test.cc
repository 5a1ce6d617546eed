// The catalogue kept between decisions must be the catalogue built anew, with real replicas of
// the three applications, after changes to each of them and as they join and leave the room.
#include "quen/agent/run/room_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "quen/agent/replicas/application_table.h"
#include "quen/agent/run/photos_adapter.h"
#include "quen/base/content_hash.h"
#include "quen/chat/document.h"
#include "quen/chat/messages.h"
#include "quen/photos/encoding.h"
#include "quen/photos/library.h"
#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/model.h"

namespace quen::agent {
namespace {

// Grants one capability, "Claude" invited to the word processor. Every catalogue in these tests
// uses it, so kept and rebuilt catalogues differ only in how they are built.
const collab::PermissionContext kRoomAgent = collab::PermissionContext::from_capabilities(
    {{"Claude"}}, {{"Claude", "so.quen.word-processor", "invited"}});

// Writes the values into the map at root[kind][id], creating it through map_at. The ASSERTs end
// only this helper, not the calling test.
void put_chat_record(automerge::Document& doc, std::string_view kind, const std::string& id,
                     std::vector<std::pair<std::string, automerge::ScalarValue>> values) {
  auto records = chat::map_at(doc, automerge::ObjId::root(), kind);
  ASSERT_TRUE(records);
  auto record = chat::map_at(doc, *records, id);
  ASSERT_TRUE(record);
  for (auto& [key, value] : values) ASSERT_TRUE(doc.put(*record, key, value));
}

// Channel 7 becomes record "c7", named "channel-7", in workspace w0 with order 7.
void add_channel(automerge::Document& doc, int number) {
  put_chat_record(doc, chat::keys::kChannels, "c" + std::to_string(number),
                  {{"workspace", "w0"},
                   {"name", "channel-" + std::to_string(number)},
                   {"kind", "text"},
                   {"order", std::int64_t{number}}});
}

// Message n gets id "m<n>", timestamp n and author u0.
void post(automerge::Document& doc, const std::string& channel, int number) {
  chat::Message message;
  message.id = "m" + std::to_string(number);
  message.author = "u0";
  message.ts = number;
  message.text = "message " + std::to_string(number);
  ASSERT_TRUE(chat::append_message(doc, channel, message));
}

// Builds one workspace, one user and channels c0 to c2. The six messages go round-robin: m0 and m3
// to c0, m1 and m4 to c1, m2 and m5 to c2. Everything is committed once.
automerge::Document chat_document() {
  automerge::Document doc(replicas::replica_actor("Claude", "chat"));
  (void)doc.put(automerge::ObjId::root(), std::string(chat::keys::kSeeded), true);
  put_chat_record(doc, chat::keys::kWorkspaces, "w0", {{"name", "Space"}, {"order", 0}});
  put_chat_record(doc, chat::keys::kUsers, "u0", {{"name", "Person"}});
  for (int c = 0; c < 3; ++c) add_channel(doc, c);
  for (int m = 0; m < 6; ++m) post(doc, "c" + std::to_string(m % 3), m);
  doc.commit();
  return doc;
}

// The photo is built from its name alone, including the hash. The favourite step rebuilds a photo
// by name this way to address one already in the library.
photos::LibraryPhoto photo_named(const std::string& name) {
  return photos::new_photo({"/pictures/" + name, name, 64, 48, hash_bytes(name)});
}

// The library holds IMG_0.jpg up to IMG_<count-1>.jpg, written under the agent's photos actor in
// one commit.
automerge::Document photos_document(int photo_count) {
  photos::PhotoLibrary library;
  for (int i = 0; i < photo_count; ++i) {
    library.photos.push_back(photo_named("IMG_" + std::to_string(i) + ".jpg"));
  }
  automerge::Document doc(replicas::replica_actor("Claude", "photos"));
  photos::write_library(doc, library);
  doc.commit();
  return doc;
}

// The agent's replicas of a room with a document, a chat and a photo library.
struct CatalogueRoom {
  replicas::ApplicationTable table = replicas::ApplicationTable::standard();
  replicas::ReplicaSet replicas;
  DocumentModeState state;
  // No test adds records here, so the catalogues come from the open applications alone.
  std::vector<collab::ActionRecord> live;
  KeptCatalogue kept;
  // The id generator is seeded from the primary on the first paragraph and reused afterwards, so
  // later paragraphs continue the same generator.
  std::optional<qdoc::IdGen> ids;

  // Five paragraphs leave the focus on the last one. The chat and a four-photo library then join.
  // state.replicas points at this room's own member, so a copied room would still point at the
  // original.
  CatalogueRoom() {
    replicas::Replica primary;
    primary.actor = replicas::primary_actor("Claude");
    primary.doc = std::move(*qdoc::model::new_document(primary.actor));
    primary.app = table.claimant(primary.doc);
    replicas.primary = std::move(primary);
    for (int i = 0; i < 5; ++i) add_paragraph("paragraph " + std::to_string(i));
    join("chat", chat_document());
    join("photos", photos_document(4));
    state.replicas = &replicas;
  }

  // The name must belong to a joined replica, because the result of find is dereferenced
  // unchecked.
  automerge::Document& doc(std::string_view name) { return replicas.find(name)->doc; }

  // Inserts a paragraph, writes its text, commits, and moves the run's focus to the new block.
  void add_paragraph(const std::string& text) {
    auto& doc = replicas.primary->doc;
    auto handle = qdoc::model::open(doc);
    ASSERT_TRUE(handle);
    if (!ids) ids = qdoc::model::seeded_id_gen(doc, *handle);
    qdoc::MutCtx ctx{doc, *handle, *ids};
    auto block = qdoc::DocMut::insert_block(ctx, std::nullopt, qdoc::kParagraph);
    ASSERT_TRUE(block);
    ASSERT_TRUE(qdoc::DocMut::splice_text(ctx, *block, 0, 0, text));
    doc.commit();
    state.focus = *block;
  }

  // insert_or_assign makes rejoining under the same name replace the replica, as the steps "the
  // chat came back" and "another photo library joined" rely on.
  void join(const std::string& name, automerge::Document doc) {
    replicas::Replica replica;
    replica.actor = replicas::replica_actor("Claude", name);
    replica.author = "Claude";
    replica.doc = std::move(doc);
    replica.app = table.claimant(replica.doc);
    replicas.others.insert_or_assign(name, std::move(replica));
  }
  void leave(const std::string& name) { replicas.others.erase(name); }

  // The kept catalogue is updated before the fresh build. Operation ids are compared first, so a
  // mismatch shows readable ids before the whole entries, the resources and the open applications
  // are compared.
  void expect_kept_is_rebuilt() {
    const auto kept_catalogue = room_catalogue(live, kRoomAgent, state, &kept);
    const auto rebuilt = room_catalogue(live, kRoomAgent, state, nullptr);
    std::vector<std::string> kept_ids, rebuilt_ids;
    for (const auto& entry : kept_catalogue->entries) kept_ids.push_back(operation_id(entry));
    for (const auto& entry : rebuilt->entries) rebuilt_ids.push_back(operation_id(entry));
    EXPECT_EQ(kept_ids, rebuilt_ids);
    EXPECT_TRUE(kept_catalogue->entries == rebuilt->entries);
    EXPECT_TRUE(kept_catalogue->resources == rebuilt->resources);
    EXPECT_EQ(kept_catalogue->open_applications, rebuilt->open_applications);
  }
};

struct RoomStep {
  const char* what;
  std::function<void(CatalogueRoom&)> change;
};

// Every step changes the same room, so changes accumulate: an uncommitted chat edit, a peer merge
// and replicas leaving and rejoining. The kept catalogue is checked against a fresh build after
// each step.
TEST(RoomCatalogue, KeptIsRebuiltAfterChangesToEveryReplica) {
  const std::vector<RoomStep> steps = {
      {"nothing changed", [](CatalogueRoom&) {}},
      {"a paragraph was written",
       [](CatalogueRoom& r) { r.add_paragraph("Claude: do something"); }},
      {"a message was posted",
       [](CatalogueRoom& r) {
         post(r.doc("chat"), "c1", 100);
         r.doc("chat").commit();
       }},
      {"a channel was added",
       [](CatalogueRoom& r) {
         add_channel(r.doc("chat"), 7);
         r.doc("chat").commit();
       }},
      {"a chat edit is still open", [](CatalogueRoom& r) { add_channel(r.doc("chat"), 8); }},
      {"the open chat edit was committed", [](CatalogueRoom& r) { r.doc("chat").commit(); }},
      {"a photograph became a favourite",
       [](CatalogueRoom& r) {
         auto& photos = *r.replicas.find("photos");
         auto applied = apply_photos_action(
             photos,
             photos::encode(photos::PhotosAction::SetFavorite{photo_named("IMG_1.jpg").id, true}));
         ASSERT_TRUE(applied);
       }},
      {"a peer added photographs to the library",
       [](CatalogueRoom& r) {
         auto& doc = r.doc("photos");
         // The fork has a random actor and stands for another participant. Its changes reach the
         // agent's replica only by loading the incremental bytes.
         auto peer = doc.fork(automerge::ActorId::random());
         auto library = photos::read_library(peer);
         library.photos.push_back(photo_named("IMG_new.jpg"));
         photos::write_library(peer, library);
         peer.commit();
         ASSERT_TRUE(doc.load_incremental(peer.save_incremental()));
       }},
      {"the chat left the room", [](CatalogueRoom& r) { r.leave("chat"); }},
      {"a paragraph was written without the chat",
       [](CatalogueRoom& r) { r.add_paragraph("another paragraph"); }},
      {"the chat came back", [](CatalogueRoom& r) { r.join("chat", chat_document()); }},
      {"the photo library left the room", [](CatalogueRoom& r) { r.leave("photos"); }},
      {"another photo library joined",
       [](CatalogueRoom& r) { r.join("photos", photos_document(9)); }},
      {"nothing changed at the end", [](CatalogueRoom&) {}},
  };
  CatalogueRoom room;
  // Every application is open and offers operations, so a stale part would show.
  const auto first = room_catalogue(room.live, kRoomAgent, room.state, nullptr);
  EXPECT_EQ(first->open_applications,
            (std::vector<std::string>{"word-processor", "chat", "photos"}));
  for (std::string_view name : {"word-processor", "chat", "photos"}) {
    EXPECT_TRUE(std::ranges::any_of(first->entries, [&](const CatalogueEntry& entry) {
      return entry.application == name && entry.transport.kind == Transport::Kind::Local;
    })) << name;
  }
  room.expect_kept_is_rebuilt();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(room);
    room.expect_kept_is_rebuilt();
  }
}

// The chat's kept offer is looked up by the chat's state key. It is reused while only the primary
// changes, and is replaced once the chat itself changes.
TEST(RoomCatalogue, AReplicaThatDidNotChangeIsNotSurveyedAgain) {
  CatalogueRoom room;
  (void)room_catalogue(room.live, kRoomAgent, room.state, &room.kept);
  const SourceKey chat_now{*replicas::state_key(room.doc("chat")), nullptr};
  const auto chat_offer = room.kept.kept_offer("chat", chat_now);
  ASSERT_NE(chat_offer, nullptr);

  room.add_paragraph("Claude: something else");
  (void)room_catalogue(room.live, kRoomAgent, room.state, &room.kept);
  // Pointer equality shows the chat was not surveyed again.
  EXPECT_EQ(room.kept.kept_offer("chat", chat_now), chat_offer);

  post(room.doc("chat"), "c0", 200);
  room.doc("chat").commit();
  (void)room_catalogue(room.live, kRoomAgent, room.state, &room.kept);
  // Once a message is committed, the old key finds nothing and the chat's new state key finds an
  // offer.
  EXPECT_EQ(room.kept.kept_offer("chat", chat_now), nullptr);
  EXPECT_NE(
      room.kept.kept_offer("chat", SourceKey{*replicas::state_key(room.doc("chat")), nullptr}),
      nullptr);
}

}  // namespace
}  // namespace quen::agent
