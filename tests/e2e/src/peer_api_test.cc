// The peer conveniences the room host and providers use, against a real broker.
#include "quen/collab/peer.h"

#include <gtest/gtest.h>

#include "quen/e2e/broker.h"

namespace quen::e2e {
namespace {

namespace peer = collab::peer;

const Uuid kRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
const collab::Route kChat{"so.quen.chat", std::nullopt, kRoom};
const collab::Route kWriter{"so.quen.word-processor", std::nullopt, kRoom};

TEST(PeerApi, AProviderPublishesAndPerformsWhatARequesterFindsAndInvokes) {
  auto broker = Broker::start({.page_size = 2});
  ASSERT_TRUE(broker);
  auto provider = Peer::connect(*broker, kChat, "chat");
  auto requester = Peer::connect(*broker, kWriter, "Claude", "agent");
  ASSERT_TRUE(provider && requester);

  std::vector<collab::ActionRecord> records(5);
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].resource_id = "chat.channel:general";
    records[i].action_name = "action-" + std::to_string(i);
  }
  ASSERT_TRUE(peer::publish_actions(provider->client(), records));
  ASSERT_TRUE(provider->sync());

  uint64_t request_number = 1;
  auto catalogue = peer::fetch_catalogue(requester->client(), request_number);
  ASSERT_TRUE(catalogue.has_value()) << catalogue.error().message();
  ASSERT_EQ(catalogue->size(), 5u);
  EXPECT_EQ(request_number, 4u);  // three pages of two
  EXPECT_EQ(catalogue->back().action_name, "action-4");

  const Uuid id = Uuid::v4();
  auto admitted = peer::invoke(requester->client(), {id, catalogue->front().provider,
                                                     "chat.channel:general", "action-0", "{}"});
  ASSERT_TRUE(admitted.has_value());
  EXPECT_FALSE(admitted->refusal);
  ASSERT_TRUE(provider->wait_for<collab::PerformInvocation>());
  ASSERT_TRUE(peer::report_invocation(provider->client(), id,
                                      {collab::InvocationStatus::Failed{"the channel is locked"}}));
  ASSERT_TRUE(provider->sync());
  auto status = peer::invocation_status(requester->client(), id);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status,
            collab::InvocationStatus{collab::InvocationStatus::Failed{"the channel is locked"}});
}

TEST(PeerApi, ASubmitterFollowsAndCancelsItsTask) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  auto submitter = Peer::connect(*broker, kChat, "task-center");
  auto agent = Peer::connect(*broker, kWriter, "Claude", "agent");
  ASSERT_TRUE(submitter && agent);

  auto refused = peer::submit_task(submitter->client(), {1, "t", "Title", "{}", "", false});
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message().find("must name the agent"), std::string::npos);

  auto run_id = peer::submit_task(submitter->client(), {2, "t", "Title", "{}", "Claude", false});
  ASSERT_TRUE(run_id.has_value());
  auto run = agent->wait_for<collab::TaskRunEvent>();
  ASSERT_TRUE(run);
  ASSERT_TRUE(agent->send(collab::TaskRunUpdate{
      *run_id, run->envelope.lease, {collab::TaskReport::State::Started, ""}}));
  auto report = peer::next_task_report(submitter->client(), *run_id, 5s);
  ASSERT_TRUE(report.has_value() && report->has_value());
  EXPECT_EQ((*report)->report.state, collab::TaskReport::State::Started);

  ASSERT_TRUE(peer::cancel_task(submitter->client(), *run_id));
  ASSERT_TRUE(agent->send(collab::TaskCancellationStatusRequest{1, *run_id, run->envelope.lease}));
  auto answer = agent->wait_for<collab::TaskCancellationStatusAnswer>();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->cancelled);
}

}  // namespace
}  // namespace quen::e2e
