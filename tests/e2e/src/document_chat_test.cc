// Instructions in the word-processor document that act on the room's conversation: a broker, a
// host holding the word-processor document, a host holding the chat document and the agent, each
// its own process.
#include <gtest/gtest.h>

#include "document_room_test.h"
#include "model_agent.h"
#include "quen/chat/listing.h"
#include "quen/model/testing/scripted_model_server.h"

namespace quen::e2e::document {
namespace {

const std::string kChat = "so.quen.chat";

class ChatRoom {
 public:
  explicit ChatRoom(DocumentRoom& room) : room_(room) {
    ProcessOptions options;
    options.args = {"host",
                    "--socket",
                    room.broker().socket_path().string(),
                    "--workspace",
                    room.room().hyphenated(),
                    "--app",
                    kChat,
                    "--name",
                    "chat-host",
                    "--load",
                    std::string(QUEN_SOURCE_DIR) + "/examples/launch-chat.json",
                    "--exit-after",
                    "300000"};
    options.env = {{"SPDLOG_LEVEL", "debug"}};
    host_ = std::make_unique<Process>(binary_path("quen-room"), options, dir_.path());
    EXPECT_TRUE(host_->wait_for_stderr("hosting the conversation", 20s)) << host_->stderr_text();
  }

  Process& host() { return *host_; }

  // The chat host's document now, as it answers a request on its own route.
  automerge::Document read() {
    return room_.read_application(kChat, reader_, "chat-check", "chat-host", *host_);
  }

 private:
  DocumentRoom& room_;
  TempDir dir_;
  std::unique_ptr<Process> host_;
  std::unique_ptr<Peer> reader_;
};

TEST(DocumentChat, PostsAQuotedTextIntoTheNamedChannel) {
  DocumentRoom room;
  room.host_markdown("Release notes.\n");
  ChatRoom chat(room);
  room.start_agent({"--once"});
  ASSERT_TRUE(room.agent().wait_for_stderr("a second application's document joined the room", 30s))
      << room.agent().stderr_text();
  room.type_paragraph("Claude: post \"Launch is go, @ana and @Claude\" in launch");
  room.expect_agent_done();

  auto view = room.read_host();
  EXPECT_FALSE(view.contains_text("Claude:")) << view.markdown;
  auto doc = chat.read();
  auto messages = chat::list_messages(doc, "c-launch");
  ASSERT_EQ(messages.size(), 3u) << chat.host().stderr_text();
  const auto& posted = messages.back();
  // The quoted text arrives as it was typed; the mentions are recognised whatever the case.
  EXPECT_EQ(posted.text, "Launch is go, @ana and @Claude");
  EXPECT_TRUE(posted.id.starts_with("m_"));
  EXPECT_EQ(posted.author, "");
  EXPECT_EQ(posted.mentions,
            (std::vector<chat::Mention>{{"u-ana", 14, 4, false}, {"u-claude", 23, 7, true}}));
  // Written by the agent's actor for the chat replica.
  const auto changes = doc.changes();
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back().actor.raw(), "Claude#chat");
  EXPECT_TRUE(chat.host().wait_for_stderr("merged a peer's changes", 5s));
}

TEST(DocumentChat, AChannelThatDoesNotExistGetsTheMissTextAndPostsNothing) {
  DocumentRoom room;
  room.host_markdown("Release notes.\n");
  ChatRoom chat(room);
  room.start_agent({"--once"});
  ASSERT_TRUE(room.agent().wait_for_stderr("a second application's document joined the room", 30s))
      << room.agent().stderr_text();
  room.type_paragraph("Claude: post \"hello\" in nowhere");
  room.expect_agent_done();

  auto view = room.read_host();
  EXPECT_TRUE(view.contains_text("Claude: I can't")) << view.markdown;
  // Every channel offers the same operation; each is named by its channel.
  EXPECT_TRUE(
      view.contains_text("that could mean post message (# kitchen) or post message (# general)"))
      << view.markdown;
  auto doc = chat.read();
  for (const auto& channel : chat::list_channels(doc)) {
    for (const auto& message : chat::list_messages(doc, channel.id)) {
      EXPECT_NE(message.text, "hello") << channel.id;
    }
  }
  for (const auto& change : doc.changes()) EXPECT_NE(change.actor.raw(), "Claude#chat");
}

using model::testing::ScriptedReply;

TEST(DocumentChat, TheModelListsDescribesAndPlansAChatOperation) {
  constexpr char kPost[] = "chat.channel:c-review#post";
  TempDir dir;
  DocumentRoom room;
  room.host_markdown("Release notes.\n");
  ChatRoom chat(room);
  // The room's own agent plans without a model; this one is pointed at the scripted model.
  auto model = start_model_agent(
      room, dir,
      {ScriptedReply::tool_call("l1", "list_operations", Json{{"application", "chat"}}),
       ScriptedReply::tool_call("d1", "describe_operation", Json{{"operation", kPost}}),
       ScriptedReply::tool_call(
           "p1", "plan",
           Json{
               {"steps", Json::array({Json{{"operation", kPost},
                                           {"arguments", Json{{"Message", "Ready for review"}}}}})},
               {"why", "the review channel is where reviews are asked for"},
               {"then", nullptr}})});
  ASSERT_TRUE(model.agent);
  auto& agent = model.agent;
  ASSERT_TRUE(agent->wait_for_stderr("a second application's document joined the room", 30s))
      << agent->stderr_text();
  room.type_paragraph("Claude: ask the reviewers to look at it");
  auto status = agent->wait_for_exit(90s);
  ASSERT_TRUE(status) << agent->stderr_text();
  ASSERT_EQ(*status, 0) << agent->stderr_text();

  auto doc = chat.read();
  auto messages = chat::list_messages(doc, "c-review");
  ASSERT_EQ(messages.size(), 1u) << agent->stderr_text();
  EXPECT_EQ(messages[0].text, "Ready for review");
  const auto requests = model.server->requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[1].body.find(std::string(kPost) + " — Post message"), std::string::npos)
      << requests[1].body;
  EXPECT_NE(requests[2].body.find("does: Post message"), std::string::npos) << requests[2].body;
}

}  // namespace
}  // namespace quen::e2e::document
