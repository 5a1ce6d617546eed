// The chat document's layout across the two libraries: a room the reference library lays out
// reads here as the same records, and a room we write reads there with the layout.
#include <nlohmann/json.hpp>

#include "interop_support.h"
#include "quen/chat/agent_work.h"
#include "quen/chat/listing.h"
#include "quen/chat/messages.h"

namespace interop {
namespace {

using namespace quen::chat;

TEST(ChatLayout, AReferenceRoomReadsAsTheSameRecords) {
  SKIP_WITHOUT_REFERENCE();
  TempDir dir;
  auto written = run_node("chat_layout.mjs", {"write", (dir / "room.automerge").string()});
  ASSERT_EQ(written.status, 0) << written.err;
  auto doc = automerge::Document::load(read_bytes(dir / "room.automerge"));
  ASSERT_TRUE(doc);
  EXPECT_TRUE(is_chat_document(*doc));

  auto users = list_users(*doc);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].name, "Ana");
  EXPECT_EQ(users[0].status, UserStatus::Available);  // "busy" is not a known status
  EXPECT_TRUE(users[1].agent);
  auto categories = list_categories(*doc);
  ASSERT_EQ(categories.size(), 1u);
  EXPECT_TRUE(categories[0].collapsed);
  auto channels = list_channels(*doc);
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].name, "launch");
  EXPECT_EQ(channels[0].topic, "Friday");
  EXPECT_EQ(channels[1].kind, ChannelKind::Voice);

  auto messages = list_messages(*doc, "c1");
  ASSERT_EQ(messages.size(), 2u);
  const auto& first = messages[0];
  EXPECT_EQ(first.text, "Go @Claude");
  EXPECT_TRUE(first.edited);
  EXPECT_EQ(first.reactions, (std::vector<Reaction>{{"👍", "u2"}}));
  EXPECT_EQ(first.mentions, (std::vector<Mention>{{"u2", 3, 7, true}}));
  EXPECT_EQ(first.history, (std::vector<EarlierText>{{90, "Go"}}));
  ASSERT_TRUE(first.work);
  EXPECT_EQ(first.work->state, (AgentWorkState{AgentWorkState::Done{"posted"}}));
  EXPECT_EQ(first.work->since, 7);
  ASSERT_EQ(first.work->trace.size(), 1u);
  EXPECT_EQ(first.work->trace[0].label, "Post message");
  EXPECT_EQ(messages[1].parent, "m1");
  EXPECT_EQ(messages[1].attachment, (Attachment{Attachment::File{"notes.pdf",
                                                                 [] {
                                                                   std::string blob;
                                                                   for (int i = 0; i < 32; ++i)
                                                                     blob += "ab";
                                                                   return blob;
                                                                 }(),
                                                                 12}}));
  ASSERT_TRUE(messages[1].attachment);
  EXPECT_EQ(std::get<Attachment::File>(messages[1].attachment->value).size, 12u);
  auto participants = list_participants(*doc, "v1");
  ASSERT_EQ(participants.size(), 1u);
  EXPECT_TRUE(participants[0].talking);
  EXPECT_EQ(participants[0].ticket, "t");
  EXPECT_EQ(message_count(*doc, "c1"), 2u);
}

TEST(ChatLayout, ARoomWeWriteLoadsThereWithTheLayout) {
  SKIP_WITHOUT_REFERENCE();
  automerge::Document doc;
  ASSERT_TRUE(doc.put(automerge::ObjId::root(), std::string("seeded"), true));
  auto channels = *map_at(doc, automerge::ObjId::root(), keys::kChannels);
  auto launch = *map_at(doc, channels, "c1");
  ASSERT_TRUE(doc.put(launch, std::string("name"), "launch"));
  ASSERT_TRUE(doc.put(launch, std::string("kind"), "text"));
  ASSERT_TRUE(doc.put(launch, std::string("order"), int64_t{3}));
  Message message;
  message.id = "m_1";
  message.author = "u1";
  message.text = "Hi @Ana";
  message.mentions = {{"u-ana", 3, 4, false}};
  message.work = AgentWork{AgentWorkState{AgentWorkState::Taken{}}, 5, std::nullopt, {}};
  ASSERT_TRUE(append_message(doc, "c1", message));
  doc.commit();
  TempDir dir;
  write_bytes(dir / "ours.automerge", doc.save());
  auto read = run_node("chat_layout.mjs", {"read", (dir / "ours.automerge").string()});
  ASSERT_EQ(read.status, 0) << read.err;
  auto json = nlohmann::json::parse(read.out);
  EXPECT_EQ(json["seeded"], true);
  EXPECT_EQ(json["channels"]["c1"]["name"], "launch");
  EXPECT_EQ(json["channels"]["c1"]["nameIsScalar"], true);
  EXPECT_EQ(json["channels"]["c1"]["order"], 3);
  const auto& m = json["messages"]["c1"][0];
  EXPECT_EQ(m["id"], "m_1");
  EXPECT_EQ(m["text"], "Hi @Ana");
  EXPECT_EQ(m["textIsText"], true);
  EXPECT_EQ(m["mentions"], nlohmann::json::parse(R"([["u-ana",3,4,false]])"));
  EXPECT_EQ(m["transition"], nlohmann::json::parse(R"({"state":{"state":"taken"},"since":5})"));
}

}  // namespace
}  // namespace interop
