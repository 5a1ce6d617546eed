// Nothing a peer does stops the agent: paragraphs removed while it waits, content passed from one
// participant's step to the next. Real broker, host, agent and a provider played by the test.
#include <gtest/gtest.h>

#include "document_room_test.h"
#include "quen/base/json.h"
#include "quen/collab/peer.h"

namespace quen::e2e::document {
namespace {

// Builds the exact answer the agent writes in place of an instruction it cannot carry out, with
// `asked` being the instruction without its "Claude:" prefix; the expectations below compare whole
// paragraph texts against it, so the wording here and the agent's wording must stay identical.
std::string refusal(const std::string& asked) {
  return "Claude: I can't \"" + asked + "\", so I haven't done any of it.";
}

// Fills every field of an action record for a low-risk write on the General chat channel. Callers
// pass only the action's name and label, and adjust the returned record afterwards where an action
// needs parameters or input content, as the post-chart action does.
collab::ActionRecord chat_record(std::string name, std::string label) {
  collab::ActionRecord record;
  record.application = "so.quen.chat";
  record.resource_id = "chat.channel:general";
  record.resource_kind = "chat.channel";
  record.resource_label = "General";
  record.action_name = std::move(name);
  record.action_label = std::move(label);
  record.permission = "write";
  record.risk = "low";
  record.retry = "idempotent";
  record.confirmation = "none";
  record.execution = "immediate";
  record.result = "none";
  return record;
}

// A chat participant publishing `records` in the room.
std::unique_ptr<Peer> provider_of(DocumentRoom& room, std::vector<collab::ActionRecord> records) {
  // Joins the broker on the chat application's route in this room, under the name "chat", so that
  // invocations for the published actions are delivered to this peer.
  auto provider = Peer::connect(room.broker(),
                                collab::Route{"so.quen.chat", std::nullopt, room.room()}, "chat");
  EXPECT_TRUE(provider);
  // On a failed connect the null pointer is returned, so the caller's ASSERT_TRUE stops the test
  // before anything dereferences it.
  if (!provider) return provider;
  EXPECT_TRUE(collab::peer::publish_actions(provider->client(), records));
  // Syncs after publishing, so the records have gone through the broker before the caller hosts
  // the document and starts the agent.
  EXPECT_TRUE(provider->sync());
  return provider;
}

// The predicate accepts every invocation, so two calls in a row return invocations in the order
// they arrive; returns nullopt after 30 seconds with none.
std::optional<collab::PerformInvocation> next_invocation(Peer& provider) {
  return provider.wait_for<collab::PerformInvocation>(
      [](const collab::PerformInvocation&) { return true; }, 30s);
}

TEST(DocumentPeers, AParagraphRemovedDuringABrokeredWaitDoesNotStopTheAgent) {
  DocumentRoom room;
  auto provider = provider_of(room, {chat_record("post-summary", "Post summary")});
  ASSERT_TRUE(provider);
  // The host starts with "Weekly notes." followed by the --say instruction, so the body has
  // exactly two blocks and body[1] is the request; the peer edit below depends on that layout.
  room.host_markdown("Weekly notes.\n", {"--say", "Claude: post the summary"});
  room.start_agent();
  // Receiving the invocation shows that the agent has sent its step and is now waiting on the
  // provider's report.
  auto asked = next_invocation(*provider);
  ASSERT_TRUE(asked) << room.agent().stderr_text();

  // While the agent waits, the person deletes the request and writes another one.
  room.edit_as_peer([](qdoc::MutCtx& ctx, const HostView& view) {
    ASSERT_EQ(view.body.size(), 2u);
    // The request paragraph is tombstoned and the new paragraph is inserted after body[0], so the
    // new request stands where the old one stood.
    ASSERT_TRUE(qdoc::DocMut::tombstone_block_in(ctx, qdoc::Region::Body, view.body[1].id));
    auto typed = qdoc::DocMut::insert_block(ctx, view.body[0].id, qdoc::kParagraph);
    ASSERT_TRUE(typed);
    ASSERT_TRUE(qdoc::DocMut::splice_text(ctx, *typed, 0, 0, "Claude: whistle a tune"));
  });
  // The peer's change reaches the room before the answer does: the agent reads the document as
  // it is when it writes.
  auto seen = room.wait_for_host([](const HostView& v) { return v.contains_text("whistle"); });
  ASSERT_TRUE(seen.contains_text("whistle"));
  // Reporting a failure makes the agent want to answer the original request in its paragraph,
  // which is now gone.
  ASSERT_TRUE(collab::peer::report_invocation(
      provider->client(), asked->invocation,
      {collab::InvocationStatus::Failed{"the channel is archived"}}));

  auto view = room.wait_for_host(
      [](const HostView& v) { return v.contains_text(refusal("whistle a tune")); });
  // Two paragraphs remain: the removed request gets no answer anywhere, and the newly typed
  // request, which matches no action, is refused in its own place.
  const std::vector<std::string> expected = {"Weekly notes.", refusal("whistle a tune")};
  EXPECT_EQ(view.texts(), expected) << view.markdown << room.agent().stderr_text();
  EXPECT_TRUE(room.agent().wait_for_stderr(
      "the instruction paragraph is gone, so the reply was not written", 5s))
      << room.agent().stderr_text();
  // The agent was started without --once, so it is expected to keep running after dropping the
  // reply.
  EXPECT_TRUE(room.agent().running()) << room.agent().stderr_text();
}

TEST(DocumentPeers, ABrokeredStepFeedsTheContentItProducedToTheNextStep) {
  DocumentRoom room;
  auto render = chat_record("render-chart", "Render chart");
  auto post = chat_record("post-chart", "Post chart");
  // Gives post-chart one required text parameter named "value".
  post.params_json =
      R"([{"name":"value","type":"text","required":true,"prompt":"The chart to post"}])";
  // Marks post-chart as taking content as its input, and consuming it; the test expects this to
  // make the agent pass the previous step's content to it.
  post.input_content = "content hash";
  post.input_consumes = true;
  auto provider = provider_of(room, {render, post});
  ASSERT_TRUE(provider);
  room.host_markdown("Weekly notes.\n",
                     {"--say", "Claude: render the chart and then post the chart"});
  // With --once the agent exits after this one run, which expect_agent_done below relies on.
  room.start_agent({"--once"});

  // A 64-character hash, reported below with the "quen.content:" prefix as render-chart's result.
  const std::string hash(64, 'c');
  auto first = next_invocation(*provider);
  ASSERT_TRUE(first) << room.agent().stderr_text();
  EXPECT_EQ(first->action_name, "render-chart");
  ASSERT_TRUE(collab::peer::report_invocation(
      provider->client(), first->invocation,
      {collab::InvocationStatus::Completed{"quen.content:" + hash}}));

  auto second = next_invocation(*provider);
  ASSERT_TRUE(second) << room.agent().stderr_text();
  EXPECT_EQ(second->action_name, "post-chart");
  auto arguments = parse_json(second->arguments_json);
  ASSERT_TRUE(arguments) << second->arguments_json;
  // The next step's value is the bare hash, without the "quen.content:" prefix that render-chart
  // reported.
  EXPECT_EQ(json_string(*arguments, "value"), hash) << second->arguments_json;
  ASSERT_TRUE(collab::peer::report_invocation(provider->client(), second->invocation,
                                              {collab::InvocationStatus::Completed{"posted"}}));

  room.expect_agent_done();
  auto view = room.read_host();
  // Both steps completed, so the instruction paragraph is removed and no reply is written; only
  // the opening paragraph remains.
  EXPECT_EQ(view.texts(), std::vector<std::string>{"Weekly notes."}) << view.markdown;
}

}  // namespace
}  // namespace quen::e2e::document
