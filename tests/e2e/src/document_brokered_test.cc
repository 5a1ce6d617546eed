// An operation another participant provides, chosen by keywords and invoked through the broker:
// real broker, host, agent, and a provider played by the test.
#include <gtest/gtest.h>

#include <set>

#include "document_room_test.h"
#include "quen/collab/peer.h"

namespace quen::e2e::document {
namespace {

const std::string kAsk = "Claude: post the summary";

collab::ActionRecord post_summary() {
  collab::ActionRecord record;
  record.application = "so.quen.chat";
  record.resource_id = "chat.channel:general";
  record.resource_kind = "chat.channel";
  record.resource_label = "General";
  record.action_name = "post-summary";
  record.action_label = "Post summary";
  record.permission = "write";
  record.risk = "low";
  record.retry = "idempotent";
  record.confirmation = "none";
  record.execution = "immediate";
  record.result = "none";
  return record;
}

// The room with a chat participant that publishes "Post summary", and the instruction typed.
struct BrokeredScene {
  BrokeredScene() {
    provider = Peer::connect(room.broker(),
                             collab::Route{"so.quen.chat", std::nullopt, room.room()}, "chat");
    EXPECT_TRUE(provider);
    EXPECT_TRUE(collab::peer::publish_actions(provider->client(), {post_summary()}));
    EXPECT_TRUE(provider->sync());
    room.host_markdown("Weekly notes.\n", {"--say", kAsk});
    room.start_agent({"--once"});
  }

  std::optional<collab::PerformInvocation> asked() {
    return provider->wait_for<collab::PerformInvocation>(
        [](const collab::PerformInvocation&) { return true; }, 30s);
  }

  void report(const Uuid& invocation, collab::InvocationStatus status) {
    ASSERT_TRUE(collab::peer::report_invocation(provider->client(), invocation, status));
  }

  DocumentRoom room;
  std::unique_ptr<Peer> provider;
};

TEST(DocumentBrokered, ACompletedActionRemovesTheInstruction) {
  BrokeredScene scene;
  auto asked = scene.asked();
  ASSERT_TRUE(asked) << scene.room.agent().stderr_text();
  EXPECT_EQ(asked->resource_id, "chat.channel:general");
  EXPECT_EQ(asked->action_name, "post-summary");
  EXPECT_EQ(asked->requester, "Claude");
  scene.report(asked->invocation, {collab::InvocationStatus::Completed{"posted"}});

  scene.room.expect_agent_done();
  auto view = scene.room.read_host();
  EXPECT_EQ(view.texts(), std::vector<std::string>{"Weekly notes."}) << view.markdown;
  EXPECT_EQ(scene.room.agent().count_in_stderr("broker action completed"), 1u);
  EXPECT_NE(scene.room.agent().stderr_text().find("output=posted"), std::string::npos);
  ASSERT_EQ(view.runs.size(), 1u);
  // The chat change is the provider's to publish; the agent's own step is the removal.
  EXPECT_EQ(view.runs.front().steps.size(), 1u);
}

TEST(DocumentBrokered, AFailedActionIsAnsweredWithItsMessage) {
  BrokeredScene scene;
  auto asked = scene.asked();
  ASSERT_TRUE(asked) << scene.room.agent().stderr_text();
  scene.report(asked->invocation, {collab::InvocationStatus::Failed{"the channel is archived"}});

  scene.room.expect_agent_done();
  auto view = scene.room.read_host();
  const std::vector<std::string> expected = {
      "Weekly notes.", "Claude: I couldn't do that - the channel is archived"};
  EXPECT_EQ(view.texts(), expected) << view.markdown;
}

bool descends_from(const automerge::Document& doc, const automerge::ChangeHash& change,
                   const automerge::ChangeHash& ancestor) {
  std::vector<automerge::ChangeHash> todo = {change};
  std::set<std::string> seen;
  while (!todo.empty()) {
    auto hash = todo.back();
    todo.pop_back();
    if (hash == ancestor) return true;
    if (!seen.insert(qdoc::history_source::entry_id_from_hash(hash)).second) continue;
    if (auto info = doc.change_by_hash(hash))
      todo.insert(todo.end(), info->deps.begin(), info->deps.end());
  }
  return false;
}

// The provider takes the request and never reports. The agent keeps following the room while it
// waits: a paragraph a person adds meanwhile is in its replica before it answers.
TEST(DocumentBrokered, AnActionThatNeverEndsIsAnsweredAfterTheWaitWithThePeersEditKept) {
  BrokeredScene scene;
  auto asked = scene.asked();
  ASSERT_TRUE(asked) << scene.room.agent().stderr_text();
  auto added = scene.room.edit_as_peer([](qdoc::MutCtx& ctx, const HostView& view) {
    auto block = qdoc::DocMut::insert_block(ctx, view.body.at(0).id, qdoc::kParagraph);
    ASSERT_TRUE(block);
    ASSERT_TRUE(qdoc::DocMut::splice_text(ctx, *block, 0, 0, "Added while the agent waits."));
  });
  ASSERT_TRUE(added);

  scene.room.expect_agent_done(90s);
  auto view = scene.room.read_host();
  const std::vector<std::string> expected = {
      "Weekly notes.", "Added while the agent waits.",
      "Claude: action " + asked->invocation.hyphenated() +
          " was admitted but did not reach a terminal state in time"};
  EXPECT_EQ(view.texts(), expected) << view.markdown;

  ASSERT_EQ(view.runs.size(), 1u);
  ASSERT_EQ(view.runs.front().steps.size(), 1u);
  auto reply = automerge::ChangeHash::from_hex(view.runs.front().steps.front().entry_id);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(descends_from(view.doc, *reply, *added))
      << "the agent answered without the edit made during its wait";
}

}  // namespace
}  // namespace quen::e2e::document
