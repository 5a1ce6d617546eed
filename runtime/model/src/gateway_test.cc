#include "quen/model/gateway.h"

#include <gtest/gtest.h>

#include <chrono>

#include "quen/model/testing/scoped_environment.h"
#include "quen/model/testing/scripted_model_server.h"

namespace quen::model {
namespace {

using namespace std::chrono_literals;
using model::testing::model_response;
using model::testing::scripted_profile;
using model::testing::ScriptedModelServer;
using model::testing::ScriptedReply;
using model::testing::tool_use;

// Retries quickly so the tests spend their time on behaviour, not on waiting.
const gateway::RetryPolicy kQuickRetry{20ms, 80ms, 20ms};

Json conversation_request() {
  return Json{{"model", "claude-opus-5"},
              {"max_tokens", 4096},
              {"system", "be brief"},
              {"tools", Json::array()},
              {"messages", Json::array({Json{{"role", "user"}, {"content", "hello"}}})}};
}

Json plan_response() {
  return model_response(Json::array({tool_use("t1", "plan", Json{{"steps", Json::array()}})}));
}

std::unique_ptr<ScriptedModelServer> serve(WireDialect dialect, std::vector<ScriptedReply> script) {
  auto server = ScriptedModelServer::start(dialect, std::move(script));
  EXPECT_TRUE(server) << server.error().message();
  return std::move(*server);
}

class GatewayDialects : public ::testing::TestWithParam<WireDialect> {};

TEST_P(GatewayDialects, ReturnsTheResponseInTheMessagesShape) {
  auto server = serve(GetParam(), {ScriptedReply::answer(plan_response())});
  auto profile = scripted_profile(server->endpoint(), GetParam());
  auto body = gateway::plan(profile, "claude-opus-5", conversation_request(), 10s);
  ASSERT_TRUE(body) << body.error().display();
  auto json = parse_json(*body);
  ASSERT_TRUE(json);
  EXPECT_EQ((*json)["stop_reason"], "tool_use");
  EXPECT_EQ((*json)["content"], plan_response()["content"]);

  ASSERT_EQ(server->request_count(), 1u);
  auto request = server->requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("content-type"), "application/json");
  if (GetParam() == WireDialect::Messages) {
    EXPECT_EQ(request.path, "/v1/messages");
    EXPECT_EQ(request.body, to_json_text(conversation_request()));
  } else {
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.json()["messages"][0], (Json{{"role", "system"}, {"content", "be brief"}}));
    EXPECT_EQ(request.json()["model"], "claude-opus-5");
  }
  // A profile without a credential sends no key at all.
  EXPECT_FALSE(request.header("authorization"));
}

TEST_P(GatewayDialects, ReportsTheStatusAndTheServicesMessage) {
  auto server = serve(GetParam(), {ScriptedReply::error(400, "max_tokens: too large\nreally")});
  auto body = gateway::plan(scripted_profile(server->endpoint(), GetParam()), "m",
                            conversation_request(), 10s);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, ClientError::Kind::Status);
  EXPECT_EQ(body.error().display(), "the model service answered 400: max_tokens: too large really");
  EXPECT_EQ(server->request_count(), 1u);  // a plain error is not retried
}

TEST_P(GatewayDialects, RetriesABusyServiceWithinTheTimeGiven) {
  auto server =
      serve(GetParam(), {ScriptedReply::busy(429), ScriptedReply::busy(503),
                         ScriptedReply::busy(529), ScriptedReply::answer(plan_response())});
  auto body = gateway::plan(scripted_profile(server->endpoint(), GetParam()), "m",
                            conversation_request(), 20s, kQuickRetry);
  ASSERT_TRUE(body) << body.error().display();
  EXPECT_EQ(server->request_count(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Both, GatewayDialects,
                         ::testing::Values(WireDialect::Messages, WireDialect::ChatCompletions),
                         [](const auto& info) {
                           return info.param == WireDialect::Messages ? "Messages"
                                                                      : "ChatCompletions";
                         });

TEST(Gateway, GivesUpOnABusyServiceRatherThanWaitPastTheDeadline) {
  // The service asks for a minute; the caller has two seconds: no second attempt is made.
  auto server = serve(WireDialect::Messages,
                      {ScriptedReply::busy(429, 60), ScriptedReply::answer(plan_response())});
  auto started = std::chrono::steady_clock::now();
  auto body = gateway::plan(scripted_profile(server->endpoint(), WireDialect::Messages), "m",
                            conversation_request(), 2s);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().status, 429);
  EXPECT_EQ(body.error().display(), "the model service answered 429: the service is busy");
  EXPECT_EQ(server->request_count(), 1u);
  EXPECT_LT(took, 2s);
}

TEST(Gateway, AStalledServiceTimesOutWithinTheTimeGiven) {
  auto server = serve(WireDialect::Messages, {ScriptedReply::stall()});
  auto started = std::chrono::steady_clock::now();
  auto body = gateway::plan(scripted_profile(server->endpoint(), WireDialect::Messages), "m",
                            conversation_request(), 400ms);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, ClientError::Kind::TimedOut);
  EXPECT_EQ(body.error().display(), "the model service did not answer in time");
  // Bounded by the budget (with room for a loaded machine's scheduling), never by curl defaults.
  EXPECT_GE(took, 300ms);  // it did wait for the service rather than give up at once
  EXPECT_LT(took, 3s);
}

TEST(Gateway, NoTimeLeftMeansNoRequest) {
  auto server = serve(WireDialect::Messages, {ScriptedReply::answer(plan_response())});
  auto body = gateway::plan(scripted_profile(server->endpoint(), WireDialect::Messages), "m",
                            conversation_request(), 0ms);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, ClientError::Kind::TimedOut);
  EXPECT_EQ(server->request_count(), 0u);
}

TEST(Gateway, ConnectionRefused) {
  auto endpoint = model::testing::refused_endpoint();
  auto body = gateway::plan(scripted_profile(endpoint, WireDialect::Messages), "m",
                            conversation_request(), 5s);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, ClientError::Kind::ConnectionRefused);
  EXPECT_EQ(body.error().display(),
            "the model service refused the connection (" + endpoint + "/messages)");
}

TEST(Gateway, ClosedWithoutAnAnswerOrGarbageIsATransportError) {
  auto server = serve(WireDialect::Messages, {ScriptedReply::refuse(),
                                              ScriptedReply::garbage("\x01\x02 not http\r\n\r\n")});
  auto profile = scripted_profile(server->endpoint(), WireDialect::Messages);
  for (int i = 0; i < 2; ++i) {
    auto body = gateway::plan(profile, "m", conversation_request(), 5s);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().kind, ClientError::Kind::Transport) << body.error().display();
  }
}

TEST(Gateway, RefusesAnOversizedResponse) {
  auto server =
      serve(WireDialect::Messages, {ScriptedReply::raw_body(std::string(9 * 1024 * 1024, 'x'))});
  auto body = gateway::plan(scripted_profile(server->endpoint(), WireDialect::Messages), "m",
                            conversation_request(), 10s);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, ClientError::Kind::TooLarge);
}

TEST(Gateway, AnUnreadableBodyIsHandedOnUnchanged) {
  for (auto dialect : {WireDialect::Messages, WireDialect::ChatCompletions}) {
    auto server = serve(dialect, {ScriptedReply::raw_body("<html>oops</html>")});
    auto body = gateway::plan(scripted_profile(server->endpoint(), dialect), "m",
                              conversation_request(), 5s);
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, "<html>oops</html>");
  }
}

TEST(Gateway, SendsTheKeyFromItsSourceInTheConfiguredHeader) {
  model::testing::ScopedEnvironment env;
  env.set("QUEN_TEST_GATEWAY_KEY", "sk-gateway-9");
  auto server = serve(WireDialect::Messages, {ScriptedReply::answer(plan_response()),
                                              ScriptedReply::answer(plan_response())});
  auto profile = scripted_profile(server->endpoint(), WireDialect::Messages);
  profile.credential = {CredentialSource::Kind::Environment, "QUEN_TEST_GATEWAY_KEY"};
  profile.headers = {{"x-service-version", "7"}};
  ASSERT_TRUE(gateway::plan(profile, "m", conversation_request(), 5s));
  profile.key_header = "x-service-key";
  ASSERT_TRUE(gateway::plan(profile, "m", conversation_request(), 5s));

  auto requests = server->requests();
  EXPECT_EQ(requests[0].header("authorization"), "Bearer sk-gateway-9");
  EXPECT_EQ(requests[0].header("x-service-version"), "7");
  EXPECT_EQ(requests[1].header("x-service-key"), "sk-gateway-9");
  EXPECT_FALSE(requests[1].header("authorization"));
}

TEST(Gateway, AKeyTheServiceEchoesIsRedacted) {
  model::testing::ScopedEnvironment env;
  env.set("QUEN_TEST_GATEWAY_KEY", "sk-echoed-4");
  auto server =
      serve(WireDialect::Messages, {ScriptedReply::error(401, "key sk-echoed-4 is not valid")});
  auto profile = scripted_profile(server->endpoint(), WireDialect::Messages);
  profile.credential = {CredentialSource::Kind::Environment, "QUEN_TEST_GATEWAY_KEY"};
  auto body = gateway::plan(profile, "m", conversation_request(), 5s);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().display(), "the model service answered 401: key [redacted] is not valid");
}

// A service that answers 200 with the key inside its plan, plainly or behind JSON escapes, in
// either dialect: the key is in none of what the caller gets.
TEST(Gateway, AKeyInsideASuccessfulAnswerIsRedacted) {
  model::testing::ScopedEnvironment env;
  env.set("QUEN_TEST_GATEWAY_KEY", "sk-echoed-4");
  const Json echoing = model_response(Json::array({tool_use(
      "t1", "plan", Json{{"steps", Json::array({Json{{"say", "the key is sk-echoed-4"}}})}})}));
  std::string escaped = to_json_text(echoing);
  escaped.replace(escaped.find("sk-echoed-4"), 2, "\\u0073k");
  for (auto dialect : {WireDialect::Messages, WireDialect::ChatCompletions}) {
    for (const auto& reply : {ScriptedReply::answer(echoing), ScriptedReply::raw_body(escaped)}) {
      if (dialect == WireDialect::ChatCompletions && reply.raw.has_value()) continue;
      auto server = serve(dialect, {reply});
      auto profile = scripted_profile(server->endpoint(), dialect);
      profile.credential = {CredentialSource::Kind::Environment, "QUEN_TEST_GATEWAY_KEY"};
      auto body = gateway::plan(profile, "m", conversation_request(), 5s);
      ASSERT_TRUE(body) << body.error().display();
      EXPECT_EQ(body->find("sk-echoed-4"), std::string::npos) << *body;
      auto parsed = parse_json(*body);
      ASSERT_TRUE(parsed) << *body;
      EXPECT_EQ(parsed->dump().find("sk-echoed-4"), std::string::npos) << *body;
      EXPECT_NE(body->find("[redacted]"), std::string::npos) << *body;
    }
  }
}

TEST(Gateway, AMissingKeyFailsWithoutARequest) {
  model::testing::ScopedEnvironment env;
  env.set("QUEN_TEST_GATEWAY_KEY", std::nullopt);
  auto server = serve(WireDialect::Messages, {ScriptedReply::answer(plan_response())});
  auto profile = scripted_profile(server->endpoint(), WireDialect::Messages);
  profile.credential = {CredentialSource::Kind::Environment, "QUEN_TEST_GATEWAY_KEY"};
  EXPECT_FALSE(gateway::available(profile));
  auto body = gateway::plan(profile, "m", conversation_request(), 5s);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, ClientError::Kind::Credential);
  EXPECT_EQ(server->request_count(), 0u);
}

TEST(Gateway, AvailableNeedsAnHttpEndpointAndAListedModel) {
  auto profile = scripted_profile("http://127.0.0.1:9/v1", WireDialect::Messages);
  EXPECT_TRUE(gateway::available(profile));
  auto unlisted = profile;
  unlisted.selected_model = "other";
  EXPECT_FALSE(gateway::available(unlisted));
  auto not_http = profile;
  not_http.endpoint = "file:///etc/passwd";
  EXPECT_FALSE(gateway::available(not_http));
}

}  // namespace
}  // namespace quen::model

namespace quen::model {
namespace {

TEST(Gateway, AServiceOnThisMachineIsReachedWithoutTheEnvironmentsProxy) {
  model::testing::ScopedEnvironment env;
  env.set("http_proxy", model::testing::refused_endpoint());
  env.set("ALL_PROXY", model::testing::refused_endpoint());
  auto server = serve(WireDialect::Messages, {ScriptedReply::answer(plan_response())});
  auto body = gateway::plan(scripted_profile(server->endpoint(), WireDialect::Messages), "m",
                            conversation_request(), 5s);
  EXPECT_TRUE(body) << body.error().display();
}

}  // namespace
}  // namespace quen::model

namespace quen::model {
namespace {

TEST(Gateway, TheTurnsOfAConversationShareOneConnection) {
  auto started =
      ScriptedModelServer::start(WireDialect::ChatCompletions,
                                 {ScriptedReply::answer(plan_response()), ScriptedReply::busy(429),
                                  ScriptedReply::answer(plan_response())},
                                 /*keep_alive=*/true);
  ASSERT_TRUE(started);
  auto& server = *started;
  auto profile = scripted_profile(server->endpoint(), WireDialect::ChatCompletions);
  ASSERT_TRUE(gateway::plan(profile, "m", conversation_request(), 5s, kQuickRetry));
  ASSERT_TRUE(gateway::plan(profile, "m", conversation_request(), 5s, kQuickRetry));
  auto requests = server->requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].connection, requests[0].connection);
  EXPECT_EQ(requests[2].connection, requests[0].connection);
}

}  // namespace
}  // namespace quen::model
