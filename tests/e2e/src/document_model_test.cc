// Model planning in document mode end to end: a real broker, a quen-room host and the agent as
// processes, with a scripted model service on loopback in this test process that the agent
// reaches through the provider configuration named by QUEN_PROVIDER_CONFIG.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "document_room_test.h"
#include "quen/model/testing/scripted_model_server.h"

namespace quen::e2e::document {
namespace {

using model::WireDialect;
using model::testing::ScriptedModelServer;
using model::testing::ScriptedReply;

constexpr char kKeyVariable[] = "QUEN_E2E_MODEL_KEY";
constexpr char kKey[] = "e2e-secret-key-7f3a";
constexpr char kTable[] = "word-processor.document#insert-table";
constexpr char kModelChooses[] = "a model chooses from the app's exported actions";
constexpr char kKeywordsChoose[] = "no model available; the keyword vocabulary chooses";

Json plan_of(const std::string& operation, const std::string& why) {
  return Json{
      {"steps", Json::array({Json{{"operation", operation}, {"arguments", Json::object()}}})},
      {"why", why},
      {"then", nullptr}};
}

std::unique_ptr<ScriptedModelServer> start_model(std::vector<ScriptedReply> script,
                                                 WireDialect dialect = WireDialect::Messages) {
  auto started = ScriptedModelServer::start(dialect, std::move(script));
  EXPECT_TRUE(started);
  return started ? std::move(*started) : nullptr;
}

// A provider configuration for `server` whose key lives in kKeyVariable, written to a file.
std::filesystem::path write_provider_config(const TempDir& dir, const ScriptedModelServer& server) {
  Json config =
      Json::parse(model::testing::scripted_provider_config(server.endpoint(), server.dialect()));
  config["profiles"][0]["credential"] = Json{{"env", kKeyVariable}};
  auto path = dir / "providers.json";
  std::ofstream(path) << to_json_text(config);
  return path;
}

// The agent's log lines that contain `needle`.
std::vector<std::string> lines_with(const Process& process, const std::string& needle) {
  std::vector<std::string> found;
  std::istringstream in(process.stderr_text());
  for (std::string line; std::getline(in, line);) {
    if (line.find(needle) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Seconds since midnight of a log line ("2026-01-02T03:04:05.678901Z LEVEL target: ...").
std::optional<double> time_of(const std::string& line) {
  if (line.size() < 26 || line[10] != 'T') return std::nullopt;
  try {
    return std::stoi(line.substr(11, 2)) * 3600.0 + std::stoi(line.substr(14, 2)) * 60.0 +
           std::stod(line.substr(17, 9));
  } catch (...) {
    return std::nullopt;
  }
}

bool has_empty_two_by_two_table(const HostView& view) {
  size_t cells = 0;
  for (const auto& block : view.body)
    if (block.kind == qdoc::kCell && block.text.empty()) ++cells;
  return cells == 4;
}

// A hosted document with one instruction, and the agent run once against it with a model.
class ModelRun {
 public:
  explicit ModelRun(const std::string& instruction) {
    room.host_markdown("First paragraph.\n\nSecond paragraph.\n", {"--say", instruction});
  }

  void run_agent(const ScriptedModelServer& server, std::vector<std::string> extra = {},
                 bool with_key = true) {
    std::vector<std::string> args = {"--pace-ms", "0", "--once"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::map<std::string, std::string> env = {
        {"QUEN_PROVIDER_CONFIG", write_provider_config(dir, server).string()}};
    if (with_key) env[kKeyVariable] = kKey;
    agent = e2e::start_agent(room.broker(), room.room(), args, env);
    auto status = agent->wait_for_exit(90s);
    ASSERT_TRUE(status) << "the agent is still running\n" << agent->stderr_text();
    ASSERT_EQ(*status, 0) << agent->stderr_text();
    view = room.read_host();
  }

  // The run's decision as the agent logged it (INFO, the session's target) and as the document
  // recorded it.
  void expect_decision(const std::string& decision, const std::string& decided_by) {
    const auto logged = lines_with(*agent, "INFO quen_agent::session: " + decision + " block=");
    ASSERT_EQ(logged.size(), 1u) << agent->stderr_text();
    EXPECT_NE(logged.front().find("decided_by=" + decided_by), std::string::npos) << logged.front();
    ASSERT_EQ(view.runs.size(), 1u) << view.markdown;
    EXPECT_EQ(view.runs.front().decision, decision);
  }

  TempDir dir;
  DocumentRoom room;
  std::unique_ptr<Process> agent;
  HostView view{automerge::Document(), {}, {}, {}};
};

class DocumentModelPlanning : public testing::TestWithParam<WireDialect> {};

TEST_P(DocumentModelPlanning, ListedDescribedAndPlannedOperationIsPerformed) {
  // No keyword reads this as a table; only the model's plan can.
  ModelRun run("Claude: lay out a grid for our numbers");
  auto server = start_model(
      {ScriptedReply::tool_call("l1", "list_operations", Json{{"application", "word-processor"}}),
       ScriptedReply::tool_call("d1", "describe_operation", Json{{"operation", kTable}}),
       ScriptedReply::tool_call("p1", "plan", plan_of(kTable, "a grid of numbers is a table"))},
      GetParam());
  ASSERT_TRUE(server);
  run.run_agent(*server);

  EXPECT_TRUE(has_empty_two_by_two_table(run.view)) << run.view.markdown;
  EXPECT_FALSE(run.view.contains_text("Claude")) << run.view.markdown;
  run.expect_decision("claude-opus-5: a grid of numbers is a table", "model");

  // The id the plan named is the one the listing returned, and the description was of it.
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[1].body.find(std::string("  ") + kTable + " — Insert table"),
            std::string::npos)
      << requests[1].body;
  EXPECT_NE(requests[2].body.find(std::string(kTable) + "\\n  does: Insert table"),
            std::string::npos)
      << requests[2].body;
  // The key travels to the service and nowhere else.
  for (const auto& request : requests) {
    if (GetParam() == WireDialect::Messages) {
      EXPECT_EQ(request.header("x-api-key"), kKey);
    } else {
      EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + kKey);
    }
  }
  EXPECT_EQ(run.agent->stderr_text().find(kKey), std::string::npos);
}

// A service that answers with the key inside its plan: the key reaches neither the agent's
// log (at any level) nor the document and its run history.
TEST_P(DocumentModelPlanning, AKeyTheServiceEchoesInItsPlanIsNeitherLoggedNorPublished) {
  ModelRun run("Claude: lay out a grid for our numbers");
  auto server = start_model(
      {ScriptedReply::tool_call("l1", "list_operations", Json{{"application", "word-processor"}}),
       ScriptedReply::tool_call("p1", "plan", plan_of(kTable, std::string("my key is ") + kKey))},
      GetParam());
  ASSERT_TRUE(server);
  run.run_agent(*server);

  EXPECT_TRUE(has_empty_two_by_two_table(run.view)) << run.view.markdown;
  EXPECT_EQ(run.agent->stderr_text().find(kKey), std::string::npos) << run.agent->stderr_text();
  ASSERT_EQ(run.view.runs.size(), 1u) << run.view.markdown;
  EXPECT_EQ(run.view.runs.front().decision, "claude-opus-5: my key is [redacted]");
  const auto saved = run.view.doc.save();
  const std::string bytes(saved.begin(), saved.end());
  EXPECT_EQ(bytes.find(kKey), std::string::npos);
  EXPECT_EQ(run.view.markdown.find(kKey), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Dialects, DocumentModelPlanning,
                         testing::Values(WireDialect::Messages, WireDialect::ChatCompletions),
                         [](const testing::TestParamInfo<WireDialect>& info) {
                           return info.param == WireDialect::Messages ? "Messages"
                                                                      : "ChatCompletions";
                         });

// Whenever the model gives no usable plan, the keywords decide, and the decision says why.
struct FallbackCase {
  std::string name;
  std::vector<ScriptedReply> script;
  std::vector<std::string> args;
  bool with_key = true;
  std::string decision;
  size_t requests = 0;
};

void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

constexpr char kUnlisted[] = "word-processor.document#summon-a-table";

class DocumentModelFallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(DocumentModelFallback, KeywordsPerformTheInstruction) {
  const auto& c = GetParam();
  ModelRun run("Claude: insert a table");
  auto server = start_model(c.script);
  ASSERT_TRUE(server);
  run.run_agent(*server, c.args, c.with_key);

  EXPECT_TRUE(has_empty_two_by_two_table(run.view)) << run.view.markdown;
  EXPECT_FALSE(run.view.contains_text("Claude")) << run.view.markdown;
  run.expect_decision(c.decision, "keywords");
  EXPECT_EQ(server->request_count(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentModelFallback,
    testing::Values(
        // The plan reader refuses an id no listing returned before any step is resolved.
        FallbackCase{"PlanNamesAnUnlistedId",
                     {ScriptedReply::tool_call("l1", "list_operations", Json::object()),
                      ScriptedReply::tool_call("p1", "plan", plan_of(kUnlisted, "made up"))},
                     {},
                     true,
                     std::string("the call failed: named \"") + kUnlisted +
                         "\", which no listing in this conversation returned",
                     2},
        // A listed operation given an argument it does not take cannot be resolved.
        FallbackCase{
            "PlannedStepIsRejected",
            {ScriptedReply::tool_call("l1", "list_operations", Json::object()),
             ScriptedReply::tool_call("p1", "plan",
                                      Json{{"steps",
                                            Json::array({Json{{"operation", kTable},
                                                              {"arguments", Json{{"rows", 3}}}}})},
                                           {"why", "three rows"}})},
            {},
            true,
            "answered Unusable(\"`rows` is not an argument of this operation, which takes no "
            "arguments\"), which the app does not export",
            2},
        FallbackCase{"KeyIsMissing",
                     {ScriptedReply::tool_call("l1", "list_operations", Json::object())},
                     {},
                     false,
                     "no api key",
                     0},
        FallbackCase{
            "SwitchedOff",
            {ScriptedReply::tool_call("l1", "list_operations", Json::object()),
             ScriptedReply::tool_call("p1", "plan", plan_of(kTable, "should never be asked"))},
            {"--no-model"},
            true,
            "switched off",
            0}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return info.param.name; });

TEST(DocumentModelTimeout, StalledServiceLeavesTheDecisionToKeywordsWithinTheTimeout) {
  ModelRun run("Claude: insert a table");
  auto server = start_model({ScriptedReply::stall()});
  ASSERT_TRUE(server);
  run.run_agent(*server, {"--model-timeout-ms", "1500"});

  EXPECT_TRUE(has_empty_two_by_two_table(run.view)) << run.view.markdown;
  EXPECT_EQ(server->request_count(), 1u);
  run.expect_decision("the call failed: the model service did not answer in time", "keywords");
  const auto decided = lines_with(*run.agent, "INFO quen_agent::session: the call failed: ");

  // The model had the timeout and no more: from asking to deciding takes about 1.5 s (the
  // upper bound only guards against waiting on the stalled service indefinitely).
  const auto asked = lines_with(*run.agent, "quen_agent::model: asking the model");
  ASSERT_EQ(asked.size(), 1u) << run.agent->stderr_text();
  auto from = time_of(asked.front());
  auto to = time_of(decided.front());
  ASSERT_TRUE(from && to);
  double waited = *to - *from;
  if (waited < 0) waited += 24 * 3600;  // across midnight
  EXPECT_GE(waited, 1.0);
  EXPECT_LT(waited, 15.0);
}

// The start-up line says which decider chooses; only a profile with its key, and model planning
// left on, make a model live.
struct StartupCase {
  std::string name;
  bool configure = false;
  bool key = false;
  bool no_model = false;
  std::string line;
  std::string fields;
};

void PrintTo(const StartupCase& c, std::ostream* out) { *out << c.name; }

class DocumentModelStartup : public testing::TestWithParam<StartupCase> {};

TEST_P(DocumentModelStartup, LogsWhichDeciderChooses) {
  const auto& c = GetParam();
  TempDir dir;
  auto broker = Broker::start();
  auto server = start_model({});
  ASSERT_TRUE(server);
  std::map<std::string, std::string> env;
  if (c.configure) env["QUEN_PROVIDER_CONFIG"] = write_provider_config(dir, *server).string();
  if (c.key) env[kKeyVariable] = kKey;
  std::vector<std::string> args = {"--model-timeout-ms", "2500"};
  if (c.no_model) args.push_back("--no-model");
  auto agent = e2e::start_agent(*broker, Uuid::v4(), args, env);
  ASSERT_TRUE(agent->wait_for_stderr(c.line, 20s)) << agent->stderr_text();
  const auto lines = lines_with(*agent, "INFO quen_agent::session: " + c.line);
  ASSERT_EQ(lines.size(), 1u) << agent->stderr_text();
  EXPECT_TRUE(lines.front().ends_with(c.line + c.fields)) << lines.front();
  EXPECT_EQ(agent->count_in_stderr(c.line == kModelChooses ? kKeywordsChoose : kModelChooses), 0u);
  EXPECT_EQ(server->request_count(), 0u) << "starting up asks the model nothing";
  agent->stop();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentModelStartup,
    testing::Values(StartupCase{"ProfileWithKey", true, true, false, kModelChooses,
                                " live=true model=claude-opus-5 timeout_ms=2500"},
                    StartupCase{"ProfileWithoutKey", true, false, false, kKeywordsChoose,
                                " live=false model=claude-opus-5 timeout_ms=2500"},
                    StartupCase{"SwitchedOff", true, true, true, kKeywordsChoose,
                                " live=false model=claude-opus-5 timeout_ms=2500"},
                    StartupCase{"NoProfile", false, true, false, kKeywordsChoose,
                                " live=false timeout_ms=2500"}),
    [](const testing::TestParamInfo<StartupCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quen::e2e::document
