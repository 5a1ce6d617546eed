// `quen-room task` as a person uses it: submit a task for the agent, watch the reports, cancel.
#include "task_scenario.h"

namespace quen::e2e::tasks {
namespace {

std::unique_ptr<Process> start_room_task(const Broker& broker, std::vector<std::string> extra,
                                         const std::string& agent = kAgentName) {
  ProcessOptions options;
  options.args = {"task",        "--socket",         broker.socket_path().string(),
                  "--workspace", kRoom.hyphenated(), "--agent",
                  agent};
  options.args.insert(options.args.end(), extra.begin(), extra.end());
  return std::make_unique<Process>(binary_path("quen-room"), std::move(options),
                                   broker.dir().path());
}

TEST(RoomTaskCommand, PrintsEveryReportOfACompletedRun) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  Provider provider(*broker, {chat_action("post-summary", "Post summary")}, {});
  ASSERT_TRUE(provider.ready());
  auto agent = start_task_agent(*broker);

  auto room = start_room_task(*broker, {"--title", "Post summary", "--id", "room-1"});
  const auto status = room->wait_for_exit(30s);
  ASSERT_TRUE(status) << room->stdout_text() << room->stderr_text();
  EXPECT_EQ(*status, 0) << room->stderr_text();
  EXPECT_EQ(room->stdout_text(),
            "submitted task room-1 as run 1 for Claude\n"
            "started\n"
            "progress: Reviewing the permission-filtered action catalogue\n"
            "progress: Running 1/1 \u00b7 Post summary\n"
            "completed: Completed 1 broker-approved action(s)\n");
  EXPECT_EQ(provider.performed(), (std::vector<std::string>{"post-summary"}));
}

TEST(RoomTaskCommand, StoppingTheCommandCancelsTheRunningTask) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  Provider provider(*broker, {chat_action("post-summary", "Post summary")},
                    {{"post-summary", Behaviour::UntilCancelled}});
  ASSERT_TRUE(provider.ready());
  auto agent = start_task_agent(*broker);

  auto room = start_room_task(*broker, {"--title", "Post summary"});
  ASSERT_TRUE(provider.wait_performed(1, 20s)) << agent->stderr_text();
  const int status = room->stop(15s);  // SIGTERM, as Ctrl-C would
  EXPECT_EQ(status, 1);
  const std::string out = room->stdout_text();
  EXPECT_NE(out.find("cancelling run 1\n"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("cancelled: Cancelled while an action was running\n")) << out;
  EXPECT_TRUE(provider.wait_cancelled(1, 10s));
  EXPECT_EQ(provider.cancelled(), (std::vector<std::string>{"post-summary"}));
}

TEST(RoomTaskCommand, ARefusedTaskIsAnErrorOfTheCommand) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  auto room = start_room_task(*broker, {"--title", "Post summary"}, "");
  const auto status = room->wait_for_exit(30s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 1);
  EXPECT_NE(room->stderr_text().find("a task must name the agent it is for"), std::string::npos)
      << room->stderr_text();
}

}  // namespace
}  // namespace quen::e2e::tasks
