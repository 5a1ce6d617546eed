// The broker's task center: a submitter, an agent and a provider as real participants.
#include <gtest/gtest.h>

#include "quen/e2e/broker.h"

namespace quen::e2e {
namespace {

const Uuid kRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
const collab::Route kChat{"so.quen.chat", std::nullopt, kRoom};
const collab::Route kWriter{"so.quen.word-processor", std::nullopt, kRoom};

using State = collab::TaskReport::State;

TEST(TaskCenter, ATaskIsSubmittedLeasedUpdatedAndCancelled) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  auto submitter = Peer::connect(*broker, kChat, "task-center");
  auto provider = Peer::connect(*broker, kChat, "chat");
  ASSERT_TRUE(submitter && provider);
  collab::ActionRecord record;
  record.resource_id = "chat.channel:general";
  record.action_name = "post-message";
  ASSERT_TRUE(provider->send(collab::PublishActions{{record}}));
  ASSERT_TRUE(provider->sync());

  // Submitted before the agent is there: the lease waits for it.
  ASSERT_TRUE(submitter->send(
      collab::TaskSubmit{1, "task-7", "Post the summary", R"({"purpose":"x"})", "Claude", false}));
  auto submitted = submitter->wait_for<collab::TaskSubmitted>();
  ASSERT_TRUE(submitted);
  EXPECT_FALSE(submitted->refusal);
  const uint64_t run_id = submitted->run_id;

  auto agent = Peer::connect(*broker, kWriter, "Claude", "agent");
  ASSERT_TRUE(agent);
  auto run = agent->wait_for<collab::TaskRunEvent>();
  ASSERT_TRUE(run);
  const auto& envelope = run->envelope;
  EXPECT_EQ(envelope.id, "task-7");
  EXPECT_EQ(envelope.title, "Post the summary");
  EXPECT_EQ(envelope.action_context_json, R"({"purpose":"x"})");
  EXPECT_EQ(envelope.run_id, run_id);
  EXPECT_EQ(envelope.version, 1);
  EXPECT_FALSE(envelope.lease.empty());

  // Reports reach the submitter.
  ASSERT_TRUE(agent->send(collab::TaskRunUpdate{run_id, envelope.lease, {State::Started, ""}}));
  ASSERT_TRUE(agent->send(collab::TaskRunUpdate{
      run_id,
      envelope.lease,
      {State::Progress, "Reviewing the permission-filtered action catalogue"}}));
  auto started = submitter->wait_for<collab::TaskReportEvent>();
  auto progress = submitter->wait_for<collab::TaskReportEvent>();
  ASSERT_TRUE(started && progress);
  EXPECT_EQ(started->report.state, State::Started);
  EXPECT_EQ(progress->report.text, "Reviewing the permission-filtered action catalogue");
  EXPECT_EQ(progress->task_id, "task-7");

  // A task action is admitted and forwarded to the provider like an invocation.
  const Uuid invocation = Uuid::v4();
  ASSERT_TRUE(agent->send(collab::CatalogueRequest{10, std::nullopt}));
  auto catalogue = agent->wait_for<collab::CatalogueAnswer>();
  ASSERT_TRUE(catalogue && catalogue->page.size() == 1);
  const uint64_t provider_id = std::stoull(catalogue->page[0].provider);
  ASSERT_TRUE(agent->send(collab::TaskActionRequest{2, invocation, run_id, envelope.lease,
                                                    "chat.channel:general", "post-message", "{}",
                                                    provider_id}));
  auto admitted = agent->wait_for<collab::TaskActionAnswer>();
  ASSERT_TRUE(admitted);
  EXPECT_TRUE(admitted->admitted) << admitted->message.value_or("");
  EXPECT_EQ(admitted->invocation, invocation);
  ASSERT_TRUE(provider->wait_for<collab::PerformInvocation>());

  // Not cancelled yet; then the submitter cancels.
  ASSERT_TRUE(agent->send(collab::TaskCancellationStatusRequest{3, run_id, envelope.lease}));
  auto before = agent->wait_for<collab::TaskCancellationStatusAnswer>();
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->cancelled);
  EXPECT_FALSE(before->error);
  ASSERT_TRUE(submitter->send(collab::TaskCancel{run_id}));
  ASSERT_TRUE(submitter->sync());
  ASSERT_TRUE(agent->send(collab::TaskCancellationStatusRequest{4, run_id, envelope.lease}));
  auto after = agent->wait_for<collab::TaskCancellationStatusAnswer>();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->request_number, 4u);
  EXPECT_TRUE(after->cancelled);

  // No further action is admitted, and the cancellation report reaches the submitter.
  ASSERT_TRUE(agent->send(collab::TaskActionRequest{5, Uuid::v4(), run_id, envelope.lease,
                                                    "chat.channel:general", "post-message", "{}",
                                                    provider_id}));
  auto refused = agent->wait_for<collab::TaskActionAnswer>();
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->admitted);
  EXPECT_FALSE(refused->message);
  ASSERT_TRUE(agent->send(collab::TaskRunUpdate{
      run_id, envelope.lease, {State::Cancelled, "Cancelled while an action was running"}}));
  auto cancelled = submitter->wait_for<collab::TaskReportEvent>();
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->report.state, State::Cancelled);
  EXPECT_EQ(cancelled->report.text, "Cancelled while an action was running");
}

TEST(TaskCenter, AWrongLeaseIsAnsweredWithAnErrorAndAnAgentLeavingFailsItsRun) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  auto submitter = Peer::connect(*broker, kChat, "task-center");
  auto agent = Peer::connect(*broker, kWriter, "Claude", "agent");
  ASSERT_TRUE(submitter && agent);
  ASSERT_TRUE(submitter->send(collab::TaskSubmit{1, "t", "Title", "{}", "Claude", true}));
  auto run = agent->wait_for<collab::TaskRunEvent>();
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->envelope.model_planning);

  ASSERT_TRUE(
      agent->send(collab::TaskCancellationStatusRequest{9, run->envelope.run_id, "forged"}));
  auto answer = agent->wait_for<collab::TaskCancellationStatusAnswer>();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->error);

  agent.reset();  // leaves the room mid-run
  auto failed = submitter->wait_for<collab::TaskReportEvent>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->report.state, State::Failed);
}

}  // namespace
}  // namespace quen::e2e
