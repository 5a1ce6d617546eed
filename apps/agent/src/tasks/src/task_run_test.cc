// Task runs against a broker played by the test on a socketpair, with a manual clock so that
// waits for answers that never come cost no real time. Answers are queued before the run starts;
// request numbers are the session's counter from 1 (catalogue first, then cancellation checks,
// then task action requests).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "quen/agent/task_mode.h"
#include "quen/agent/tasks/task_run.h"
#include "quen/base/json.h"
#include "quen/collab/wire.h"
#include "task_action.h"

namespace quen::agent {
namespace {

using namespace std::chrono_literals;
using State = collab::TaskReport::State;

const Uuid kRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");

collab::ActionRecord post_summary() {
  collab::ActionRecord record;
  record.provider = "7";
  record.application = "chat";
  record.resource_id = "chat.channel:general";
  record.resource_kind = "chat.channel";
  record.resource_label = "General channel";
  record.action_name = "post-summary";
  record.action_label = "Post summary";
  record.permission = "write";
  record.risk = "low";
  record.confirmation = "none";
  record.retry = "at_most_once";
  record.execution = "immediate";
  record.result = "none";
  return record;
}

collab::TaskEnvelope envelope(std::string title = "Post summary") {
  collab::TaskEnvelope e;
  e.id = "task-1";
  e.title = title;
  e.lease = "lease";
  e.run_id = 9;
  e.action_context_json = Json{
      {"action_label", "Task"},
      {"app", nullptr},
      {"resource", nullptr},
      {"purpose", title},
      {"group", {{"id", "task-1"}, {"kind", "task"}, {"label", title}}},
      {"facets",
       Json::array()}}.dump();
  return e;
}

struct TaskRunFixture : ::testing::Test {
  TaskRunFixture() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    broker = std::make_unique<collab::FrameConnection>(fds[1]);
    auto manager = collab::CollaborationManager::for_route_from(
        collab::ConnectedSocket{fds[0]}, "so.quen.word-processor", kRoom, std::nullopt, "Claude",
        std::nullopt, "agent");
    SessionConfig config;
    config.name = "Claude";
    config.room = kRoom;
    config.use_model = false;
    session = AgentSession::over(config, std::move(*manager), clock);
  }

  void deliver(const collab::CollabEvent& event) { broker->queue(collab::encode_event(event)); }
  void flush() {
    ASSERT_TRUE(broker->flush_all(2s).has_value());
    ::usleep(5000);
  }
  // Up to the cancellation check before the first action: a catalogue of one action and a task
  // that is not cancelled.
  void answer_until_first_action() {
    deliver(collab::CatalogueAnswer{1, {post_summary()}, true, std::nullopt, false});
    deliver(collab::TaskCancellationStatusAnswer{2, false, std::nullopt});
    deliver(collab::TaskCancellationStatusAnswer{3, false, std::nullopt});
  }

  std::vector<collab::ClientFrame> sent() {
    ::usleep(5000);
    std::vector<collab::ClientFrame> frames;
    for (auto& bytes : broker->receive().frames) {
      frames.push_back(*collab::decode_client_frame(bytes));
    }
    return frames;
  }
  std::vector<collab::TaskReport> reports() {
    std::vector<collab::TaskReport> out;
    for (const auto& frame : sent()) {
      if (const auto* update = std::get_if<collab::TaskRunUpdate>(&frame)) {
        EXPECT_EQ(update->lease, "lease");
        out.push_back(update->report);
      }
    }
    return out;
  }

  ManualClock clock;
  std::unique_ptr<collab::FrameConnection> broker;
  std::unique_ptr<AgentSession> session;
};

TEST_F(TaskRunFixture, MalformedEnvelopesAreRefusedAndTheLoopWaitsForTheNext) {
  auto version_two = envelope();
  version_two.version = 2;
  version_two.lease = std::string(129, 'l');
  auto long_lease = envelope();
  long_lease.lease = std::string(129, 'l');
  deliver(collab::TaskRunEvent{version_two});
  deliver(collab::TaskRunEvent{long_lease});
  deliver(collab::ErrorEvent{"the broker went away"});
  flush();

  auto ended = run_task_mode(*session, session->config());
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message(), "the broker went away");
  std::vector<collab::TaskRunUpdate> updates;
  for (const auto& frame : sent()) {
    if (const auto* update = std::get_if<collab::TaskRunUpdate>(&frame)) updates.push_back(*update);
  }
  const std::vector<collab::TaskRunUpdate> expected = {
      {9,
       std::string(129, 'l'),
       {State::Failed, "The task envelope has an unsupported version or empty run id"}},
      {9,
       std::string(129, 'l'),
       {State::Failed, "The task envelope has an invalid id, title, or lease"}}};
  EXPECT_EQ(updates, expected);
}

TEST_F(TaskRunFixture, AnUnansweredActionRequestFailsTheRunAfterTenSeconds) {
  answer_until_first_action();
  flush();
  const Instant start = clock.now();
  ASSERT_TRUE(process_task_run(*session, envelope()));
  EXPECT_GE(clock.now() - start, 10s);
  const auto got = reports();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), (collab::TaskReport{State::Failed,
                                            "the broker did not answer the task action request"}));
}

TEST_F(TaskRunFixture, TheActionRequestCarriesTheRunAndTheProvider) {
  answer_until_first_action();
  deliver(collab::TaskActionAnswer{4, false, Uuid{}, {}, "the provider is busy"});
  flush();
  ASSERT_TRUE(process_task_run(*session, envelope()));
  std::optional<collab::TaskActionRequest> request;
  std::vector<collab::TaskReport> got;
  for (const auto& frame : sent()) {
    if (const auto* r = std::get_if<collab::TaskActionRequest>(&frame)) request = *r;
    if (const auto* u = std::get_if<collab::TaskRunUpdate>(&frame)) got.push_back(u->report);
  }
  ASSERT_TRUE(request);
  EXPECT_EQ(request->request_number, 4u);
  EXPECT_EQ(request->run_id, 9u);
  EXPECT_EQ(request->lease, "lease");
  EXPECT_EQ(request->resource_id, "chat.channel:general");
  EXPECT_EQ(request->action_name, "post-summary");
  EXPECT_EQ(request->arguments_json, "{}");
  EXPECT_EQ(request->provider_id, 7u);
  const std::vector<collab::TaskReport> expected = {
      {State::Started, ""},
      {State::Progress, "Reviewing the permission-filtered action catalogue"},
      {State::Progress, "Running 1/1 \u00b7 Post summary"},
      {State::Failed, "the provider is busy"}};
  EXPECT_EQ(got, expected);
}

TEST_F(TaskRunFixture, ARefusalWithoutAMessageIsTheTaskBeingCancelled) {
  answer_until_first_action();
  deliver(collab::TaskActionAnswer{4, false, Uuid{}, {}, std::nullopt});
  flush();
  ASSERT_TRUE(process_task_run(*session, envelope()));
  const auto got = reports();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(),
            (collab::TaskReport{State::Cancelled, "Cancelled while an action was running"}));
}

TEST_F(TaskRunFixture, CancelledBeforeTheFirstActionRunsNothing) {
  deliver(collab::CatalogueAnswer{1, {post_summary()}, true, std::nullopt, false});
  deliver(collab::TaskCancellationStatusAnswer{2, false, std::nullopt});
  deliver(collab::TaskCancellationStatusAnswer{3, true, std::nullopt});
  flush();
  ASSERT_TRUE(process_task_run(*session, envelope()));
  const auto frames = sent();
  for (const auto& frame : frames) {
    EXPECT_FALSE(std::holds_alternative<collab::TaskActionRequest>(frame));
  }
  std::vector<collab::TaskReport> got;
  for (const auto& frame : frames) {
    if (const auto* u = std::get_if<collab::TaskRunUpdate>(&frame)) got.push_back(u->report);
  }
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), (collab::TaskReport{State::Cancelled, "Cancelled before the next action"}));
}

TEST_F(TaskRunFixture, TheCancellationCheckEndsTheModeWhenUnansweredOrRefused) {
  deliver(collab::CatalogueAnswer{1, {post_summary()}, true, std::nullopt, false});
  flush();
  const Instant start = clock.now();
  auto silent = process_task_run(*session, envelope());
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().message(), "the broker did not answer task cancellation status");
  EXPECT_GE(clock.now() - start, 5s);
  EXPECT_LT(clock.now() - start, 10s);

  deliver(collab::CatalogueAnswer{3, {post_summary()}, true, std::nullopt, false});
  deliver(collab::TaskCancellationStatusAnswer{4, false, "unknown task run or lease"});
  flush();
  auto refused = process_task_run(*session, envelope());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "unknown task run or lease");
}

TEST_F(TaskRunFixture, AnEmptyCatalogueFailsWithTheKeywordMiss) {
  deliver(collab::CatalogueAnswer{1, {}, true, std::nullopt, false});
  deliver(collab::TaskCancellationStatusAnswer{2, false, std::nullopt});
  flush();
  ASSERT_TRUE(process_task_run(*session, envelope()));
  const auto got = reports();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(),
            (collab::TaskReport{State::Failed,
                                "Rules-only planner could not choose an action: Nothing"}));
}

}  // namespace
}  // namespace quen::agent

namespace quen::agent {
namespace {

TEST(OutcomeFromOutput, ReadsProducedContentFromWhatTheProviderReported) {
  const std::string hash(64, 'a');
  const auto content = outcome_from_output("quen.content:" + hash);
  EXPECT_EQ(content.produced, std::vector<std::string>{"quen.content:" + hash});
  EXPECT_FALSE(content.content_hash);

  const auto object =
      outcome_from_output(Json{{"produced", {"chat.message:1", 7}}, {"content_hash", hash}}.dump());
  EXPECT_EQ(object.produced, std::vector<std::string>{"chat.message:1"});
  EXPECT_EQ(object.content_hash, hash);

  for (const char* nothing : {"", "posted", "[1,2]", "{\"produced\":\"x\"}"}) {
    SCOPED_TRACE(nothing);
    const auto none = outcome_from_output(nothing);
    EXPECT_TRUE(none.produced.empty());
    EXPECT_FALSE(none.content_hash);
  }
}

}  // namespace
}  // namespace quen::agent
