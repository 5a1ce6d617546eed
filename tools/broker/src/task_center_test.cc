#include "task_center.h"

#include <gtest/gtest.h>

namespace quen::broker {
namespace {

const Uuid kRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
const Uuid kOtherRoom = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

struct TaskCenterTest : ::testing::Test {
  ActionHost actions{ActionHost::Options{10, std::nullopt}};
  TaskCenter center{actions};
  Participant submitter{1, {"so.quen.chat", std::nullopt, kRoom}, "room", "room", {}};
  Participant agent{2, {"so.quen.word-processor", std::nullopt, kRoom}, "Claude", "agent", {}};
  Participant far_agent{
      3, {"so.quen.word-processor", std::nullopt, kOtherRoom}, "Claude", "agent", {}};
  Participant provider{4, {"so.quen.chat", std::nullopt, kRoom}, "chat", "room", {}};

  collab::TaskEnvelope submit(const ParticipantTable& table) {
    auto outbox = center.submit(submitter, table, {5, "task-1", "Summarise", "{}", "Claude", true});
    const auto* submitted = outbox.at(0).event.get<collab::TaskSubmitted>();
    EXPECT_TRUE(submitted && !submitted->refusal);
    for (const auto& out : outbox) {
      if (const auto* run = out.event.get<collab::TaskRunEvent>()) {
        EXPECT_EQ(out.to, agent.id);
        return run->envelope;
      }
    }
    return {};
  }
};

TEST_F(TaskCenterTest, ATaskWaitsForItsAgentInTheSameRoomAndIsLeasedOnArrival) {
  auto none = submit({{1, submitter}, {3, far_agent}});
  EXPECT_EQ(none.run_id, 0u) << "leased to an agent of another room";
  EXPECT_TRUE(center.agent_arrived(far_agent).empty());
  auto leased = center.agent_arrived(agent);
  ASSERT_EQ(leased.size(), 1u);
  const auto& envelope = leased[0].event.get<collab::TaskRunEvent>()->envelope;
  EXPECT_EQ(envelope.id, "task-1");
  EXPECT_EQ(envelope.title, "Summarise");
  EXPECT_EQ(envelope.version, 1);
  EXPECT_NE(envelope.run_id, 0u);
  EXPECT_FALSE(envelope.lease.empty());
  EXPECT_TRUE(envelope.model_planning);
  EXPECT_TRUE(center.agent_arrived(agent).empty()) << "leased twice";
}

TEST_F(TaskCenterTest, UpdatesNeedTheLeaseAndReachTheSubmitter) {
  auto envelope = submit({{1, submitter}, {2, agent}});
  ASSERT_NE(envelope.run_id, 0u);
  collab::TaskReport started{collab::TaskReport::State::Started, ""};
  EXPECT_TRUE(center.update(agent, {envelope.run_id, "wrong", started}).refusal);
  EXPECT_TRUE(center.update(far_agent, {envelope.run_id, envelope.lease, started}).refusal);
  auto handled = center.update(agent, {envelope.run_id, envelope.lease, started});
  ASSERT_FALSE(handled.refusal);
  ASSERT_EQ(handled.outbox.size(), 1u);
  EXPECT_EQ(handled.outbox[0].to, submitter.id);
  collab::TaskReport done{collab::TaskReport::State::Completed,
                          "Completed 1 broker-approved action(s)"};
  ASSERT_FALSE(center.update(agent, {envelope.run_id, envelope.lease, done}).refusal);
  EXPECT_TRUE(center.update(agent, {envelope.run_id, envelope.lease, started}).refusal)
      << "a finished run took another report";
  EXPECT_EQ(center.reports(envelope.run_id)->size(), 2u);
}

TEST_F(TaskCenterTest, CancellationIsAnsweredAndStopsFurtherActions) {
  ParticipantTable table{{1, submitter}, {2, agent}, {4, provider}};
  ASSERT_FALSE(
      actions.publish(provider, {collab::ActionRecord{.resource_id = "r", .action_name = "a"}}));
  auto envelope = submit(table);
  auto status = center.cancellation_status(agent, {9, envelope.run_id, envelope.lease});
  EXPECT_FALSE(status[0].event.get<collab::TaskCancellationStatusAnswer>()->cancelled);
  auto wrong = center.cancellation_status(agent, {10, envelope.run_id, "x"});
  EXPECT_TRUE(wrong[0].event.get<collab::TaskCancellationStatusAnswer>()->error);

  auto admitted = center.action_request(
      agent, table, {11, Uuid::v4(), envelope.run_id, envelope.lease, "r", "a", "{}", 4});
  ASSERT_EQ(admitted.size(), 2u);
  EXPECT_EQ(admitted[0].to, provider.id);
  EXPECT_TRUE(admitted[1].event.get<collab::TaskActionAnswer>()->admitted);

  EXPECT_TRUE(center.cancel(agent, {envelope.run_id}).refusal) << "only the submitter cancels";
  EXPECT_FALSE(center.cancel(submitter, {envelope.run_id}).refusal);
  status = center.cancellation_status(agent, {12, envelope.run_id, envelope.lease});
  EXPECT_TRUE(status[0].event.get<collab::TaskCancellationStatusAnswer>()->cancelled);
  auto refused = center.action_request(
      agent, table, {13, Uuid::v4(), envelope.run_id, envelope.lease, "r", "a", "{}", 4});
  ASSERT_EQ(refused.size(), 1u);
  const auto* answer = refused[0].event.get<collab::TaskActionAnswer>();
  EXPECT_FALSE(answer->admitted);
  EXPECT_FALSE(answer->message) << "a cancelled task is refused without a message";
}

// With an agent of its own launched, the broker leases to that one: an agent of the same name
// that connected through the socket is passed over, on submission and on arrival alike.
TEST_F(TaskCenterTest, WithALaunchedAgentOnlyItGetsLeases) {
  center.lease_only_to_launched(true);
  auto none = submit({{1, submitter}, {2, agent}});
  EXPECT_EQ(none.run_id, 0u) << "leased to an agent the broker did not launch";
  EXPECT_TRUE(center.agent_arrived(agent).empty());
  Participant launched = agent;
  launched.id = 5;
  launched.launched = true;
  auto leased = center.agent_arrived(launched);
  ASSERT_EQ(leased.size(), 1u);
  EXPECT_EQ(leased[0].to, launched.id);
}

TEST_F(TaskCenterTest, AnAgentThatLeavesFailsItsRun) {
  auto envelope = submit({{1, submitter}, {2, agent}});
  auto owed = center.forget(agent.id);
  ASSERT_EQ(owed.size(), 1u);
  EXPECT_EQ(owed[0].event.get<collab::TaskReportEvent>()->report.state,
            collab::TaskReport::State::Failed);
}

}  // namespace
}  // namespace quen::broker
