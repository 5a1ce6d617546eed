#include "hosted_chat.h"

#include <gtest/gtest.h>

#include "quen/chat/listing.h"

namespace quen::room {
namespace {

const char* kRoom = R"({
  "workspaces": [{"id": "w", "name": "Team"}],
  "users": [{"id": "u-ana", "name": "Ana"}, {"id": "u-ben", "name": "Ben"}],
  "channels": [{"id": "c-old", "workspace": "w", "name": "old", "archived": true},
               {"id": "c-gen", "workspace": "w", "name": "general"},
               {"id": "c-launch", "workspace": "w", "name": "launch"}],
  "messages": [{"channel": "c-gen", "id": "m1", "author": "u-ben", "text": "Hello"}]
})";

TEST(HostedChat, LaysOutADescriptionAndPostsAsAPerson) {
  auto chat = HostedChat::from_description("chat-host", Json::parse(kRoom));
  ASSERT_TRUE(chat) << chat.error().message();
  ASSERT_TRUE(chat->post("Ana", "#launch ship it @ben"));
  ASSERT_TRUE(chat->post("Ana", "no channel named"));  // the first open text channel
  EXPECT_FALSE(chat->post("Ana", "#nowhere hi"));

  auto launch = chat::list_messages(chat->doc(), "c-launch");
  ASSERT_EQ(launch.size(), 1u);
  EXPECT_EQ(launch[0].author, "u-ana");
  EXPECT_EQ(launch[0].text, "ship it @ben");
  EXPECT_EQ(launch[0].mentions, (std::vector<chat::Mention>{{"u-ben", 8, 4, false}}));
  EXPECT_EQ(chat->doc().changes().back().actor.raw(), "Ana");
  EXPECT_EQ(chat::list_messages(chat->doc(), "c-gen").size(), 2u);
  EXPECT_TRUE(chat->holds_text("ship it"));
  EXPECT_EQ(chat->conversation(),
            "#old (archived)\n"
            "#general\n"
            "  Ben: Hello\n"
            "  Ana: no channel named\n"
            "#launch\n"
            "  Ana: ship it @ben [@Ben]\n");

  // What it saves loads again as the same conversation.
  auto again = HostedChat::from_saved("other", chat->snapshot());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->conversation(), chat->conversation());
}

TEST(HostedChat, RefusesWhatIsNoChatDocument) {
  automerge::Document plain;
  ASSERT_TRUE(plain.put(automerge::ObjId::root(), std::string("seeded"), "true"));
  auto loaded = HostedChat::from_saved("host", plain.save());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), "the saved document is not a chat document");
  EXPECT_FALSE(HostedChat::from_description("host", Json::array()));
}

}  // namespace
}  // namespace quen::room
