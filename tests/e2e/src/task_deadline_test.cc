// A task action whose provider never finishes: the run waits out the whole 30-second deadline,
// so this scenario is labelled e2e_slow and kept out of the quick runs.
#include "task_scenario.h"

namespace quen::e2e::tasks {
namespace {

constexpr char kDeadline[] = "Task action did not reach a terminal state before its deadline";

TEST(TaskDeadline, AnActionThatNeverEndsFailsTheRunAfterThirtySeconds) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  Provider provider(*broker, {chat_action("post-summary", "Post summary")},
                    {{"post-summary", Behaviour::Never}});
  TaskCenter center(*broker);
  ASSERT_TRUE(provider.ready() && center.ready());
  auto watcher = Peer::connect(*broker, kWriter, "watcher");
  ASSERT_TRUE(watcher);
  auto agent = start_task_agent(*broker);

  const uint64_t run = center.submit("slow-1", "Post summary", false);
  ASSERT_NE(run, 0u);
  const auto reports = center.reports_until_final(run, 60s);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), (collab::TaskReport{State::Failed, kDeadline}))
      << describe(reports) << agent->stderr_text();

  auto timed_out = watcher->wait_for<collab::RoomDelivery>(
      [](const collab::RoomDelivery& delivery) {
        const auto* presence = std::get_if<collab::Presence>(&delivery.body);
        if (presence == nullptr) return false;
        const auto* activity = std::get_if<collab::ActivityRecord>(&presence->what);
        return activity != nullptr && activity->state == collab::ActivityRecord::State::Failed;
      },
      5s);
  ASSERT_TRUE(timed_out);
  const auto& activity =
      std::get<collab::ActivityRecord>(std::get<collab::Presence>(timed_out->body).what);
  EXPECT_EQ(activity.code, "timeout");
  EXPECT_EQ(activity.message, kDeadline);
  EXPECT_EQ(activity.label, "Post summary");
  EXPECT_TRUE(agent->running());
}

}  // namespace
}  // namespace quen::e2e::tasks
