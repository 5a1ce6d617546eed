// Task-run mode end to end: a real broker, a provider peer, a task center client and the agent
// in task-run mode as a process.
#include "quen/model/testing/scripted_model_server.h"
#include "task_scenario.h"

namespace quen::e2e::tasks {
namespace {

using model::testing::ScriptedModelServer;
using model::testing::ScriptedReply;

constexpr char kReviewing[] = "Reviewing the permission-filtered action catalogue";

std::vector<collab::ActionRecord> three_actions() {
  return {chat_action("post-summary", "Post summary"), chat_action("pin-summary", "Pin summary"),
          chat_action("archive-thread", "Archive thread")};
}

// A model that lists the operations, then plans the given ones in order.
std::unique_ptr<ScriptedModelServer> model_planning(const std::vector<std::string>& operations) {
  Json steps = Json::array();
  for (const auto& operation : operations) {
    steps.push_back({{"operation", operation}, {"arguments", Json::object()}});
  }
  auto server = ScriptedModelServer::start(
      model::WireDialect::Messages,
      {ScriptedReply::answer(model::testing::model_response(
           Json::array({model::testing::tool_use("l1", "list_operations", Json::object())}))),
       ScriptedReply::answer(model::testing::model_response(Json::array({model::testing::tool_use(
           "p1", "plan", {{"steps", steps}, {"why", "the task names these actions"}})})))});
  return server ? std::move(*server) : nullptr;
}

// Everything a scenario needs, with a model service when the scenario plans with one.
struct Scenario {
  explicit Scenario(std::map<std::string, Behaviour> behaviours = {})
      : broker(Broker::start()),
        provider(*broker, three_actions(), std::move(behaviours)),
        center(*broker) {}
  void start(std::vector<std::string> args = {}) { agent = start_task_agent(*broker, args); }
  // Points the agent started next at the scripted model service.
  void use_model(const ScriptedModelServer& model) {
    configure_model(*broker,
                    model::testing::scripted_provider_config(model.endpoint(), model.dialect()));
  }

  std::unique_ptr<Broker> broker;
  Provider provider;
  TaskCenter center;
  std::unique_ptr<Process> agent;
};

TEST(TaskRun, ThreeModelPlannedActionsCompleteWithProgressInOrder) {
  Scenario s;
  ASSERT_TRUE(s.provider.ready() && s.center.ready());
  auto model = model_planning({s.provider.operation_id("post-summary"),
                               s.provider.operation_id("pin-summary"),
                               s.provider.operation_id("archive-thread")});
  ASSERT_TRUE(model);
  s.use_model(*model);
  auto watcher = Peer::connect(*s.broker, kWriter, "watcher");
  ASSERT_TRUE(watcher);
  s.start();

  const uint64_t run = s.center.submit("task-1", "Share the summary with the team", true);
  ASSERT_NE(run, 0u);
  const auto reports = s.center.reports_until_final(run);
  const std::vector<collab::TaskReport> expected = {
      {State::Started, ""},
      {State::Progress, kReviewing},
      {State::Progress, "Running 1/3 \u00b7 Post summary"},
      {State::Progress, "Running 2/3 \u00b7 Pin summary"},
      {State::Progress, "Running 3/3 \u00b7 Archive thread"},
      {State::Completed, "Completed 3 broker-approved action(s)"}};
  EXPECT_EQ(reports, expected) << describe(reports) << s.agent->stderr_text();
  EXPECT_EQ(s.provider.performed(),
            (std::vector<std::string>{"post-summary", "pin-summary", "archive-thread"}));

  // The room saw each action run and complete, under the task's own context.
  std::vector<std::pair<std::string, collab::ActivityRecord::State>> seen;
  for (const auto& event : watcher->drain(1s)) {
    const auto* delivery = event.get<collab::RoomDelivery>();
    if (delivery == nullptr) continue;
    const auto* presence = std::get_if<collab::Presence>(&delivery->body);
    if (presence == nullptr) continue;
    if (const auto* activity = std::get_if<collab::ActivityRecord>(&presence->what)) {
      EXPECT_EQ(activity->agent, kAgentName);
      EXPECT_EQ(activity->action_context_json,
                task_context("task-1", "Share the summary with the team"));
      seen.emplace_back(activity->label, activity->state);
    }
  }
  using A = collab::ActivityRecord::State;
  const std::vector<std::pair<std::string, A>> expected_activity = {
      {"Post summary", A::Running},   {"Post summary", A::Completed},
      {"Pin summary", A::Running},    {"Pin summary", A::Completed},
      {"Archive thread", A::Running}, {"Archive thread", A::Completed}};
  EXPECT_EQ(seen, expected_activity);
  EXPECT_TRUE(s.agent->running());
}

TEST(TaskRun, CancellingWhileTheSecondActionRunsCancelsItAndKeepsTheFirst) {
  Scenario s({{"pin-summary", Behaviour::UntilCancelled}});
  ASSERT_TRUE(s.provider.ready() && s.center.ready());
  auto model = model_planning({s.provider.operation_id("post-summary"),
                               s.provider.operation_id("pin-summary"),
                               s.provider.operation_id("archive-thread")});
  ASSERT_TRUE(model);
  s.use_model(*model);
  s.start();

  const uint64_t run = s.center.submit("task-2", "Share the summary with the team", true);
  ASSERT_NE(run, 0u);
  ASSERT_TRUE(s.provider.wait_performed(2, 20s)) << s.agent->stderr_text();
  ASSERT_TRUE(s.center.peer().send(collab::TaskCancel{run}));

  const auto reports = s.center.reports_until_final(run);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(),
            (collab::TaskReport{State::Cancelled, "Cancelled while an action was running"}))
      << describe(reports) << s.agent->stderr_text();
  // The running action was asked to cancel; the first one's effect stands; the third never ran.
  EXPECT_TRUE(s.provider.wait_cancelled(1, 10s));
  EXPECT_EQ(s.provider.cancelled(), (std::vector<std::string>{"pin-summary"}));
  EXPECT_EQ(s.provider.performed(), (std::vector<std::string>{"post-summary", "pin-summary"}));
  EXPECT_TRUE(s.agent->running());
}

TEST(TaskRun, ATaskCancelledBeforeTheAgentPlansIsNeverPlanned) {
  Scenario s;
  ASSERT_TRUE(s.provider.ready() && s.center.ready());
  s.start();
  // A cancellation that reaches the broker before the agent's hello ends the task without the
  // agent. A first run that ends on its own proves the broker knows the agent.
  const uint64_t first = s.center.submit("task-0", "Nothing anyone offers", false);
  ASSERT_EQ(first, 1u);
  ASSERT_FALSE(s.center.reports_until_final(first).empty()) << s.agent->stderr_text();
  // The cancellation follows the submission on the same connection, so the broker has it before
  // the agent can ask; runs of a fresh broker are numbered from 1.
  ASSERT_TRUE(s.center.peer().send(collab::TaskSubmit{
      2, "task-3", "Post summary", task_context("task-3", "Post summary"), kAgentName, false}));
  ASSERT_TRUE(s.center.peer().send(collab::TaskCancel{2}));
  const auto reports = s.center.reports_until_final(2);
  const std::vector<collab::TaskReport> expected = {
      {State::Started, ""},
      {State::Progress, kReviewing},
      {State::Cancelled, "Cancelled before planning"}};
  EXPECT_EQ(reports, expected) << describe(reports) << s.agent->stderr_text();
  EXPECT_TRUE(s.provider.performed().empty());
}

// Runs one after another on one agent: envelopes that are refused, keyword plans and misses.
struct RunCase {
  const char* name;
  std::string title;
  std::optional<std::string> context;  // the binding context when none
  bool model_planning = false;
  std::vector<collab::TaskReport> reports;
};

TEST(TaskRun, EnvelopesAndKeywordPlansWithoutAModel) {
  Scenario s;
  ASSERT_TRUE(s.provider.ready() && s.center.ready());
  s.start();
  const std::string title_4096 = "Post summary " + std::string(4096 - 13, 'x');
  const std::string title_4097 = title_4096 + "x";
  const std::vector<RunCase> cases = {
      {"title of 4096 bytes",
       title_4096,
       std::nullopt,
       false,
       {{State::Started, ""},
        {State::Progress, kReviewing},
        {State::Progress, "Running 1/1 \u00b7 Post summary"},
        {State::Completed, "Completed 1 broker-approved action(s)"}}},
      {"title of 4097 bytes",
       title_4097,
       std::nullopt,
       false,
       {{State::Failed, "The task envelope has an invalid id, title, or lease"}}},
      {"group kind job",
       "Pin summary",
       task_context("case-2", "Pin summary", "job"),
       false,
       {{State::Failed, "The task action context does not bind this task title and id"}}},
      {"unreadable context",
       "Pin summary",
       "{not json",
       false,
       {{State::Failed, "The task has an invalid action context"}}},
      // A quoted passage cut inside a character: refused with a clear text, and the agent
      // goes on with the next run.
      {"title with invalid UTF-8",
       "Post \"summ\xC3\" now",
       task_context("case-4", "Post the summary"),
       false,
       {{State::Failed,
         "The task envelope has an id, title, lease or action context that is not valid UTF-8"}}},
      {"keyword miss",
       "Water the office plants",
       std::nullopt,
       false,
       {{State::Started, ""},
        {State::Progress, kReviewing},
        {State::Failed, "Rules-only planner could not choose an action: Nothing"}}},
      {"ambiguous keywords",
       "Do something with the summary",
       std::nullopt,
       false,
       {{State::Started, ""},
        {State::Progress, kReviewing},
        {State::Failed,
         "Rules-only planner could not choose an action: "
         "Ambiguous([\"Post summary\", \"Pin summary\"])"}}},
      {"model asked for but none configured",
       "Water the office plants",
       std::nullopt,
       true,
       {{State::Started, ""},
        {State::Progress, kReviewing},
        {State::Failed, "Model fallback could not choose an action: Nothing"}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string id = "case-" + std::to_string(i);
    const uint64_t run = s.center.submit(id, c.title, c.model_planning, c.context);
    ASSERT_NE(run, 0u);
    const auto reports = s.center.reports_until_final(run);
    EXPECT_EQ(reports, c.reports) << describe(reports);
  }
  EXPECT_TRUE(s.agent->wait_for_stderr(
      "WARN quen_agent::session: refused malformed task run run_id=2 message=The task envelope "
      "has an invalid id, title, or lease",
      5s))
      << s.agent->stderr_text();
  EXPECT_TRUE(s.agent->wait_for_stderr(
      "model unavailable; using rules-only task planning reason=no api key", 5s));
  EXPECT_EQ(s.provider.performed(), (std::vector<std::string>{"post-summary"}));
  EXPECT_TRUE(s.agent->running());
}

TEST(TaskRun, NoModelFallsBackToKeywordsWithReasonSwitchedOff) {
  Scenario s;
  ASSERT_TRUE(s.provider.ready() && s.center.ready());
  auto model = model_planning({s.provider.operation_id("archive-thread")});
  ASSERT_TRUE(model);
  s.use_model(*model);
  s.start({"--no-model"});

  const uint64_t switched_off = s.center.submit("task-5", "Pin summary", true);
  auto reports = s.center.reports_until_final(switched_off);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(),
            (collab::TaskReport{State::Completed, "Completed 1 broker-approved action(s)"}))
      << describe(reports) << s.agent->stderr_text();
  EXPECT_TRUE(s.agent->wait_for_stderr(
      "INFO quen_agent::session: model unavailable; using rules-only task planning "
      "reason=switched off",
      5s))
      << s.agent->stderr_text();
  EXPECT_EQ(s.provider.performed(), (std::vector<std::string>{"pin-summary"}));
  EXPECT_EQ(model->request_count(), 0u);
}

TEST(TaskRun, ClearModelPlanningNeverAsksAConfiguredModel) {
  Scenario s;
  ASSERT_TRUE(s.provider.ready() && s.center.ready());
  auto model = model_planning({s.provider.operation_id("archive-thread")});
  ASSERT_TRUE(model);
  s.use_model(*model);
  s.start();

  const uint64_t run = s.center.submit("task-6", "Post summary", false);
  const auto reports = s.center.reports_until_final(run);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(),
            (collab::TaskReport{State::Completed, "Completed 1 broker-approved action(s)"}))
      << describe(reports) << s.agent->stderr_text();
  EXPECT_EQ(s.provider.performed(), (std::vector<std::string>{"post-summary"}));
  EXPECT_EQ(model->request_count(), 0u);
  EXPECT_EQ(s.agent->count_in_stderr("model unavailable"), 0u);
}

TEST(TaskRun, AModelPlanThatNamesNoBrokeredActionFailsTheRun) {
  Scenario s;
  ASSERT_TRUE(s.provider.ready() && s.center.ready());
  auto model = model_planning({"none"});
  ASSERT_TRUE(model);
  s.use_model(*model);
  s.start();

  const uint64_t run = s.center.submit("task-7", "Post summary", true);
  const auto reports = s.center.reports_until_final(run);
  ASSERT_FALSE(reports.empty());
  // Keywords alone would have picked "Post summary"; the model's answer decides instead.
  EXPECT_EQ(
      reports.back(),
      (collab::TaskReport{State::Failed, "Model task plans must name broker-published actions"}))
      << describe(reports) << s.agent->stderr_text();
  EXPECT_TRUE(s.provider.performed().empty());
  EXPECT_EQ(model->request_count(), 2u);
}

}  // namespace
}  // namespace quen::e2e::tasks
