// Routing between real participants through a real broker.
#include <gtest/gtest.h>

#include "quen/e2e/broker.h"

namespace quen::e2e {
namespace {

const Uuid kRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
const Uuid kOtherRoom = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

collab::DocumentState changes(uint8_t tag) {
  return collab::DocumentState{collab::DocumentState::Kind::Changes, {tag}};
}

// The tags of the document states a peer heard.
std::vector<uint8_t> heard(Peer& peer) {
  std::vector<uint8_t> tags;
  for (const auto& event : peer.drain(300ms)) {
    if (const auto* delivery = event.get<collab::RoomDelivery>()) {
      if (const auto* state = std::get_if<collab::DocumentState>(&delivery->body)) {
        tags.push_back(state->bytes.at(0));
      }
    }
  }
  return tags;
}

TEST(Routing, MessagesReachTheSameRouteAndRoomWideListenersButNeverAnotherRoom) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  const collab::Route writer{"so.quen.word-processor", std::nullopt, kRoom};
  const collab::Route writer_file{"so.quen.word-processor", "file:/a.md", kRoom};
  const collab::Route chat{"so.quen.chat", std::nullopt, kRoom};
  const collab::Route far_writer{"so.quen.word-processor", std::nullopt, kOtherRoom};

  auto sender = Peer::connect(*broker, writer, "sender");
  auto same = Peer::connect(*broker, writer, "same");
  auto other_record = Peer::connect(*broker, writer_file, "other-record");
  auto chat_peer = Peer::connect(*broker, chat, "chat");
  auto far = Peer::connect(*broker, far_writer, "far");
  auto far_listener = Peer::connect(*broker, far_writer, "far-listener");
  auto listener = Peer::connect(*broker, chat, "listener");
  ASSERT_TRUE(sender && same && other_record && chat_peer && far && far_listener && listener);
  ASSERT_TRUE(listener->client().join_route(collab::Route::room_wide(kRoom)));
  ASSERT_TRUE(far_listener->client().join_route(collab::Route::room_wide(kOtherRoom)));
  ASSERT_TRUE(listener->sync() && far_listener->sync());

  ASSERT_TRUE(sender->send(changes(1)));                          // own route
  ASSERT_TRUE(sender->client().send_to_route(chat, changes(2)));  // another app's route
  ASSERT_TRUE(chat_peer->send(changes(3)));
  ASSERT_TRUE(sender->client().send_to_route(far_writer, changes(4)));  // refused: other room
  ASSERT_TRUE(sender->sync() && chat_peer->sync());

  EXPECT_EQ(heard(*same), (std::vector<uint8_t>{1}));
  EXPECT_EQ(heard(*other_record), std::vector<uint8_t>{});
  EXPECT_EQ(heard(*chat_peer), (std::vector<uint8_t>{2}));
  EXPECT_EQ(heard(*listener), (std::vector<uint8_t>{1, 2, 3}));  // the room-wide route hears all
  EXPECT_EQ(heard(*far), std::vector<uint8_t>{});
  EXPECT_EQ(heard(*far_listener), std::vector<uint8_t>{});
  EXPECT_EQ(heard(*sender), std::vector<uint8_t>{});  // never its own messages
}

TEST(Routing, ADocumentRequestCarriesTheAskingRouteAndTheAnswerComesBack) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  const collab::Route writer{"so.quen.word-processor", "file:/a.md", kRoom};
  auto host = Peer::connect(*broker, writer, "host");
  auto asker = Peer::connect(*broker, writer, "asker");
  ASSERT_TRUE(host && asker);
  ASSERT_TRUE(asker->send(collab::DocumentRequest{}));
  auto request = host->wait_for<collab::RoomDelivery>();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->from, writer);
  EXPECT_EQ(request->from_name, "asker");
  ASSERT_TRUE(host->client().send_to_route(
      request->from, collab::DocumentState{collab::DocumentState::Kind::Snapshot, {9, 9}}));
  auto answer = asker->wait_for<collab::RoomDelivery>();
  ASSERT_TRUE(answer);
  ASSERT_TRUE(collab::CollabEvent(*answer).document_mutation().has_value());
  EXPECT_EQ((*collab::CollabEvent(*answer).document_mutation())->bytes,
            (std::vector<uint8_t>{9, 9}));
}

}  // namespace
}  // namespace quen::e2e
