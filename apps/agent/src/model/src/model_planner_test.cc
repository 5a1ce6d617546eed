#include "quen/agent/model/model_planner.h"

#include <gtest/gtest.h>

#include <chrono>

#include "planner_test_catalogue.h"
#include "quen/agent/planning/catalogue_tools.h"
#include "quen/model/gateway.h"
#include "quen/model/testing/scripted_model_server.h"

namespace quen::agent {
namespace {

using namespace planner_test;

using namespace std::chrono_literals;
using model::WireDialect;
using model::testing::model_response;
using model::testing::ScriptedModelServer;
using model::testing::ScriptedReply;
using model::testing::text_block;
using model::testing::tool_use;

ScriptedReply respond(Json content, std::string stop = "tool_use") {
  return ScriptedReply::answer(model_response(std::move(content), std::move(stop)));
}

ScriptedReply call(std::string id, std::string name, Json input) {
  return respond(Json::array({tool_use(std::move(id), std::move(name), std::move(input))}));
}

Json plan_input(std::string operation, std::string why = "a table was asked for") {
  return Json{
      {"steps", Json::array({Json{{"operation", operation}, {"arguments", Json::object()}}})},
      {"why", why},
      {"then", nullptr}};
}

const PromptBlock kBlocks[] = {{"paragraph", "  Fruit  "}, {"list_item", "apples, 3"}};
constexpr const char* kInstruction = " Claude: turn the bullets into a table ";

// A conversation against a real scripted service on loopback through the real gateway.
class Conversation {
 public:
  Conversation(WireDialect dialect, std::vector<ScriptedReply> script) {
    auto started = ScriptedModelServer::start(dialect, std::move(script));
    EXPECT_TRUE(started);
    server = std::move(*started);
    config.profile =
        model_profile_from(model::testing::scripted_profile(server->endpoint(), dialect));
    config.model_timeout = 20s;
    config.use_model = true;
  }

  std::expected<Plan, PlannerFailure> run(const ModelServices& services = live_model_services()) {
    return plan_with_model(config, kInstruction, kBlocks, catalogue(), kMaxPlanSteps, services);
  }

  std::unique_ptr<ScriptedModelServer> server;
  PlannerConfig config;
};

std::string failure_text(const std::expected<Plan, PlannerFailure>& result) {
  if (result) return "(a plan)";
  return result.error().text;
}

class ModelPlannerDialects : public ::testing::TestWithParam<WireDialect> {};

TEST_P(ModelPlannerDialects, ListsThenPlansAnOperationTheListingReturned) {
  Conversation conversation(GetParam(), {call("t1", "list_operations", Json::object()),
                                         call("t2", "plan", plan_input(kTable))});
  auto plan = conversation.run();
  ASSERT_TRUE(plan) << failure_text(plan);
  EXPECT_EQ(plan->steps, (std::vector<PlanStep>{{kTable, Json::object()}}));
  EXPECT_EQ(plan->why, "a table was asked for");
  EXPECT_FALSE(plan->then);

  auto requests = conversation.server->requests();
  ASSERT_EQ(requests.size(), 2u);
  ConversationState listed;
  std::string listing = run_tool("list_operations", Json::object(), catalogue(), listed);
  Json first_messages =
      Json::array({Json{{"role", "user"}, {"content", first_prompt(kBlocks, kInstruction)}}});
  if (GetParam() == WireDialect::Messages) {
    Json expected_first{{"model", "claude-opus-5"},
                        {"max_tokens", 4096},
                        {"system", std::string(kSystemPrompt)},
                        {"tools", tool_definitions(ConversationState{}.listed, 8)},
                        {"tool_choice", Json{{"type", "any"}}},
                        {"messages", first_messages}};
    EXPECT_EQ(requests[0].body, to_json_text(expected_first));
    Json second = requests[1].json();
    EXPECT_EQ(second["tools"], tool_definitions(listed.listed, 8));
    ASSERT_EQ(second["messages"].size(), 3u);
    EXPECT_EQ(
        second["messages"][1],
        (Json{{"role", "assistant"},
              {"content", Json::array({tool_use("t1", "list_operations", Json::object())})}}));
    EXPECT_EQ(second["messages"][2],
              (Json{{"role", "user"},
                    {"content", Json::array({Json{{"type", "tool_result"},
                                                  {"tool_use_id", "t1"},
                                                  {"content", listing}}})}}));
  } else {
    Json second = requests[1].json();
    EXPECT_EQ(second["model"], "claude-opus-5");
    EXPECT_EQ(second["messages"][0]["content"], std::string(kSystemPrompt));
    EXPECT_EQ(second["messages"][2]["tool_calls"][0]["id"], "t1");
    EXPECT_EQ(second["messages"][3],
              (Json{{"role", "tool"}, {"tool_call_id", "t1"}, {"content", listing}}));
    EXPECT_EQ(second["tools"].size(), 4u);
  }
}

TEST_P(ModelPlannerDialects, TextBesideOnePlanIsAccepted) {
  Conversation conversation(
      GetParam(),
      {respond(Json::array({text_block("Nothing here fits."),
                            tool_use("p", "plan", plan_input("none", "nothing fits"))}))});
  auto plan = conversation.run();
  ASSERT_TRUE(plan) << failure_text(plan);
  EXPECT_EQ(plan->steps[0].operation, "none");
  EXPECT_EQ(conversation.server->request_count(), 1u);
}

TEST_P(ModelPlannerDialects, TheTwelfthResponseWithoutAPlanEndsIt) {
  std::vector<ScriptedReply> script;
  for (int i = 0; i < 13; ++i)
    script.push_back(call("a" + std::to_string(i), "list_applications", {}));
  Conversation conversation(GetParam(), std::move(script));
  EXPECT_EQ(failure_text(conversation.run()),
            "the model exhausted the action-discovery turn limit");
  EXPECT_EQ(conversation.server->request_count(), 12u);
}

TEST_P(ModelPlannerDialects, AGuessedIdIsRefusedByThePlanReader) {
  Conversation conversation(GetParam(), {call("p", "plan", plan_input(kZoom))});
  EXPECT_EQ(failure_text(conversation.run()),
            "named \"word-processor.document#zoom-in\", which no listing in this conversation "
            "returned");
}

TEST_P(ModelPlannerDialects, TheServicesErrorIsTheFailureText) {
  Conversation conversation(GetParam(), {ScriptedReply::error(401, "invalid key")});
  EXPECT_EQ(failure_text(conversation.run()), "the model service answered 401: invalid key");
}

TEST_P(ModelPlannerDialects, ARefusalIsDeclined) {
  Conversation conversation(GetParam(), {respond(Json::array(), "refusal")});
  EXPECT_EQ(failure_text(conversation.run()), "the model declined the action request");
}

INSTANTIATE_TEST_SUITE_P(Both, ModelPlannerDialects,
                         ::testing::Values(WireDialect::Messages, WireDialect::ChatCompletions),
                         [](const auto& info) {
                           return info.param == WireDialect::Messages ? "Messages"
                                                                      : "ChatCompletions";
                         });

struct FailureCase {
  const char* name;
  std::vector<ScriptedReply> script;
  std::string text;
};

class ModelPlannerFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ModelPlannerFailures, EndsWithTheText) {
  Conversation conversation(WireDialect::Messages, GetParam().script);
  auto result = conversation.run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, PlannerFailure::Kind::Failed);
  EXPECT_EQ(result.error().text, GetParam().text);
  EXPECT_EQ(conversation.server->request_count(), 1u);
}

Json listing_call() { return tool_use("l", "list_operations", Json::object()); }
Json plan_call() { return tool_use("p", "plan", plan_input("none")); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelPlannerFailures,
    ::testing::Values(
        FailureCase{"NoContent",
                    {ScriptedReply::answer(Json{{"stop_reason", "tool_use"}})},
                    "action response had no content blocks"},
        FailureCase{"ContentNotAnArray",
                    {ScriptedReply::answer(Json{{"content", Json::object()}})},
                    "action response had no content blocks"},
        FailureCase{"NotAnObject",
                    {ScriptedReply::raw_body("[1]")},
                    "action response had no content blocks"},
        FailureCase{"NoId",
                    {respond(Json::array({Json{{"type", "tool_use"}, {"name", "plan"}}}))},
                    "tool call had no id"},
        FailureCase{"IdNotAString",
                    {respond(Json::array({Json{{"type", "tool_use"}, {"id", 7}, {"name", "x"}}}))},
                    "tool call had no id"},
        FailureCase{"NoName",
                    {respond(Json::array({Json{{"type", "tool_use"}, {"id", "a"}}}))},
                    "tool call had no name"},
        FailureCase{"ListingThenPlan",
                    {respond(Json::array({listing_call(), plan_call()}))},
                    "plan must be the only tool call in its turn"},
        FailureCase{"PlanThenListing",
                    {respond(Json::array({plan_call(), listing_call()}))},
                    "plan must be the only tool call in its turn"},
        FailureCase{"TwoPlans",
                    {respond(Json::array({plan_call(), plan_call()}))},
                    "plan must be the only tool call in its turn"},
        FailureCase{"OnlyText",
                    {respond(Json::array({text_block("I would make a table.")}), "end_turn")},
                    "the model neither discovered actions nor submitted a plan"},
        FailureCase{"MalformedPlan",
                    {call("p", "plan", Json{{"steps", "table"}})},
                    "the plan named no steps"},
        FailureCase{
            "PlanWithoutInput",
            {respond(Json::array({Json{{"type", "tool_use"}, {"id", "p"}, {"name", "plan"}}}))},
            "the plan named no steps"}),
    [](const auto& info) { return info.param.name; });

TEST(ModelPlanner, AnExhaustedQuotaEndsTheConversationAndSaysSo) {
  Conversation conversation(
      WireDialect::ChatCompletions,
      {ScriptedReply::raw_body(R"({"error": {"message": "You exceeded your current quota.",
                                   "type": "insufficient_quota", "code": "insufficient_quota"}})",
                               429),
       call("p", "plan", plan_input("none"))});
  auto result = conversation.run();
  ASSERT_FALSE(result);
  EXPECT_EQ(decision_text(result.error()),
            "the call failed: the model service answered 429: its quota is used up, so it was "
            "not asked again: You exceeded your current quota.");
  EXPECT_EQ(conversation.server->request_count(), 1u);
}

TEST(ModelPlanner, AnUnreadableBodyNamesTheParsersComplaint) {
  Conversation conversation(WireDialect::Messages, {ScriptedReply::raw_body("<html>busy</html>")});
  auto text = failure_text(conversation.run());
  EXPECT_EQ(text.rfind("unreadable action response: [json.exception.parse_error.101]", 0), 0u)
      << text;
}

TEST(ModelPlanner, SwitchedOffComesFirstAndAsksNothing) {
  Conversation conversation(WireDialect::Messages, {call("p", "plan", plan_input("none"))});
  conversation.config.use_model = false;
  EXPECT_EQ(conversation.run().error(), PlannerFailure::switched_off());
  EXPECT_FALSE(planner_live(conversation.config));
  conversation.config.profile.reset();
  EXPECT_EQ(conversation.run().error(), PlannerFailure::switched_off());
  EXPECT_EQ(conversation.server->request_count(), 0u);
}

TEST(ModelPlanner, NoProfileOrAnUnavailableModelIsNoModel) {
  Conversation conversation(WireDialect::Messages, {call("p", "plan", plan_input("none"))});
  EXPECT_TRUE(planner_live(conversation.config));
  auto services = live_model_services();
  services.available = [](const PlannerConfig&) { return false; };
  EXPECT_EQ(conversation.run(services).error(), PlannerFailure::no_model());
  EXPECT_FALSE(planner_live(conversation.config, services));
  conversation.config.profile.reset();
  EXPECT_EQ(conversation.run().error(), PlannerFailure::no_model());
  EXPECT_FALSE(planner_live(conversation.config));
  EXPECT_EQ(conversation.server->request_count(), 0u);
}

TEST(ModelPlanner, AProviderWithoutDiscoveryIsNotAsked) {
  Conversation conversation(WireDialect::Messages, {call("p", "plan", plan_input("none"))});
  conversation.config.profile->discovery_negotiated = false;
  EXPECT_EQ(failure_text(conversation.run()),
            "OpenAI-compatible action discovery has not been negotiated for this provider");
  EXPECT_EQ(conversation.server->request_count(), 0u);
}

// The real gateway, on a clock that jumps forward by `turn_cost` for every call, so that the
// deadline arithmetic is exact however loaded the machine is.
struct SlowTurns {
  ManualClock clock;
  Duration turn_cost;
  std::vector<Duration> given;

  ModelServices services() {
    auto live = live_model_services();
    ModelServices wrapped = live;
    wrapped.clock = &clock;
    wrapped.call = [this, live](const ModelProfile& profile, const Json& request,
                                Duration remaining) {
      given.push_back(remaining);
      auto body = live.call(profile, request, remaining);
      clock.advance(turn_cost);
      return body;
    };
    return wrapped;
  }
};

TEST(ModelPlanner, EachTurnGetsOnlyWhatIsLeft) {
  Conversation conversation(WireDialect::Messages,
                            {call("a", "list_applications", {}), call("b", "list_operations", {}),
                             call("p", "plan", plan_input(kTable))});
  conversation.config.model_timeout = 9s;
  SlowTurns slow{{}, 3s, {}};
  auto plan = conversation.run(slow.services());
  ASSERT_TRUE(plan) << failure_text(plan);
  EXPECT_EQ(slow.given, (std::vector<Duration>{9s, 6s, 3s}));
}

TEST(ModelPlanner, ASlowFirstTurnLeavesTheNextTimedOutWithoutARequest) {
  Conversation conversation(WireDialect::Messages, {call("a", "list_operations", {}),
                                                    call("p", "plan", plan_input(kTable))});
  conversation.config.model_timeout = 9s;
  SlowTurns slow{{}, 9s, {}};
  EXPECT_EQ(failure_text(conversation.run(slow.services())), "the call timed out");
  EXPECT_EQ(conversation.server->request_count(), 1u);
}

TEST(ModelPlanner, AStalledServiceEndsWithinTheModelTimeout) {
  Conversation conversation(WireDialect::Messages, {ScriptedReply::stall()});
  conversation.config.model_timeout = 500ms;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failure_text(conversation.run()), "the model service did not answer in time");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(ModelPlanner, ARefusedConnectionIsAFailure) {
  PlannerConfig config;
  config.profile = model_profile_from(
      model::testing::scripted_profile(model::testing::refused_endpoint(), WireDialect::Messages));
  config.model_timeout = 5s;
  auto result = plan_with_model(config, "x", {}, catalogue(), kMaxPlanSteps);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text.rfind("the model service refused the connection", 0), 0u);
}

}  // namespace
}  // namespace quen::agent
