/*
 * Each test starts its own ScriptedModelServer, which answers requests in script order, calls
 * gateway::plan or gateway::available against it, then checks both what plan returned and what the
 * server recorded: methods, paths, headers, bodies and connections. Parameterised suites run one
 * check in both wire dialects, or over tables of key-header and quota cases. Retry tests pass
 * kQuickRetry or a ManualClock so that waiting costs little or no real time. Tests that read a key
 * set the variable through a ScopedEnvironment held for the test's length.
 */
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

// The messages-shaped request most tests send. Its tools array is empty, so messages_request adds
// no tool_choice even when the profile requires a tool call. The system member is what the
// chat-completions conversion turns into the first message, and max_tokens 4096 is the value the
// token-limit test looks for under either member name.
Json conversation_request() {
  return Json{{"model", "claude-opus-5"},
              {"max_tokens", 4096},
              {"system", "be brief"},
              {"tools", Json::array()},
              {"messages", Json::array({Json{{"role", "user"}, {"content", "hello"}}})}};
}

// A successful answer whose content is one tool_use block (id t1) calling plan with an empty step
// list; tests compare what plan returns against this content.
Json plan_response() {
  return model_response(Json::array({tool_use("t1", "plan", Json{{"steps", Json::array()}})}));
}

// gtest's ASSERT macros only work in functions returning void, so a failed start is reported with
// EXPECT_TRUE, carrying the server's own error message.
std::unique_ptr<ScriptedModelServer> serve(WireDialect dialect, std::vector<ScriptedReply> script) {
  auto server = ScriptedModelServer::start(dialect, std::move(script));
  EXPECT_TRUE(server) << server.error().message();
  return std::move(*server);
}

// Runs each TEST_P once per wire dialect; the instantiation below names the runs Messages and
// ChatCompletions.
class GatewayDialects : public ::testing::TestWithParam<WireDialect> {};

// In either dialect the caller gets the answer in the messages shape: a chat-completions answer is
// converted by from_chat_completions_response before plan returns it.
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
    // The model id given to plan equals the request's own model and tools is empty, so
    // messages_request changes nothing and the body sent is the serialised request, byte for byte.
    EXPECT_EQ(request.body, to_json_text(conversation_request()));
  } else {
    EXPECT_EQ(request.path, "/v1/chat/completions");
    // The chat form moves the system text into a leading system message, and the model member
    // still carries the id passed to plan.
    EXPECT_EQ(request.json()["messages"][0], (Json{{"role", "system"}, {"content", "be brief"}}));
    EXPECT_EQ(request.json()["model"], "claude-opus-5");
  }
  // A profile without a credential sends no key at all.
  EXPECT_FALSE(request.header("authorization"));
  EXPECT_FALSE(request.header("x-api-key"));
  // The messages dialect names the API version it speaks; the other dialect has no such header.
  if (GetParam() == WireDialect::Messages) {
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
  } else {
    EXPECT_FALSE(request.header("anthropic-version"));
  }
}

// The service's text holds a newline; service_message turns every byte below 0x20 into a space and
// trims the ends, so the display reads "too large really" on one line. A 400 is not one of
// is_busy's statuses, so plan returns the error at once.
TEST_P(GatewayDialects, ReportsTheStatusAndTheServicesMessage) {
  auto server = serve(GetParam(), {ScriptedReply::error(400, "max_tokens: too large\nreally")});
  auto body = gateway::plan(scripted_profile(server->endpoint(), GetParam()), "m",
                            conversation_request(), 10s);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, ClientError::Kind::Status);
  EXPECT_EQ(body.error().display(), "the model service answered 400: max_tokens: too large really");
  EXPECT_EQ(server->request_count(), 1u);  // a plain error is not retried
}

// is_busy counts each of 429, 503 and 529, so all three are retried. With kQuickRetry, and unless
// a reply names its own wait, the waits are 20, 40 and 80 ms, since backoff doubles up to the 80
// ms cap; that is far inside the 20 s budget.
TEST_P(GatewayDialects, RetriesABusyServiceWithinTheTimeGiven) {
  auto server =
      serve(GetParam(), {ScriptedReply::busy(429), ScriptedReply::busy(503),
                         ScriptedReply::busy(529), ScriptedReply::answer(plan_response())});
  auto body = gateway::plan(scripted_profile(server->endpoint(), GetParam()), "m",
                            conversation_request(), 20s, kQuickRetry);
  ASSERT_TRUE(body) << body.error().display();
  EXPECT_EQ(server->request_count(), 4u);
}

TEST(Gateway, WaitsBetweenAttemptsOnTheGivenClock) {
  auto server = serve(WireDialect::Messages, {ScriptedReply::busy(429), ScriptedReply::busy(503),
                                              ScriptedReply::answer(plan_response())});
  ManualClock clock;
  // The clock moves only when plan sleeps on it. Trace: the first 429 waits 250 ms and backoff
  // becomes 500 ms; the 503 waits 500 ms and backoff becomes 1 s; the third reply succeeds. Each
  // deadline check, now plus wait plus the 100 ms least attempt, stays far below 20 s.
  gateway::RetryPolicy retry{250ms, 2s, 100ms, &clock};
  auto body = gateway::plan(scripted_profile(server->endpoint(), WireDialect::Messages), "m",
                            conversation_request(), 20s, retry);
  ASSERT_TRUE(body) << body.error().display();
  EXPECT_EQ(server->request_count(), 3u);
  // The first wait, then twice that: nothing else sleeps on the clock.
  EXPECT_EQ(clock.now() - Instant{}, 750ms);
  EXPECT_EQ(clock.waits(), 2u);
}

// Names the runs by dialect, so a failure shows which wire form broke.
INSTANTIATE_TEST_SUITE_P(Both, GatewayDialects,
                         ::testing::Values(WireDialect::Messages, WireDialect::ChatCompletions),
                         [](const auto& info) {
                           return info.param == WireDialect::Messages ? "Messages"
                                                                      : "ChatCompletions";
                         });

// The reply's wait of 60 s plus least_attempt already reaches past the 2 s deadline, so plan
// returns the 429 error before sleeping at all, which is why the elapsed time stays under the
// budget.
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

// plan gives http_post the whole remaining budget, so a server that never answers ends as the
// transport's TimedOut error, returned at once rather than tried again.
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

// With a zero budget the deadline is already reached on the first pass of the loop, so plan
// returns TimedOut before calling http_post.
TEST(Gateway, NoTimeLeftMeansNoRequest) {
  auto server = serve(WireDialect::Messages, {ScriptedReply::answer(plan_response())});
  auto body = gateway::plan(scripted_profile(server->endpoint(), WireDialect::Messages), "m",
                            conversation_request(), 0ms);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, ClientError::Kind::TimedOut);
  EXPECT_EQ(server->request_count(), 0u);
}

// A transport failure from http_post is returned unchanged, so its display names the full URL: the
// endpoint joined with the dialect's request path.
TEST(Gateway, ConnectionRefused) {
  auto endpoint = model::testing::refused_endpoint();
  auto body = gateway::plan(scripted_profile(endpoint, WireDialect::Messages), "m",
                            conversation_request(), 5s);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, ClientError::Kind::ConnectionRefused);
  EXPECT_EQ(body.error().display(),
            "the model service refused the connection (" + endpoint + "/messages)");
}

// The two replies serve two plan calls in turn: one closes without answering, the other sends
// bytes that are not an HTTP response. Both come back from http_post as Transport errors, which
// plan never retries.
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

// A 9 MiB body is expected to be refused by the transport as TooLarge, not handed to the caller.
TEST(Gateway, RefusesAnOversizedResponse) {
  auto server =
      serve(WireDialect::Messages, {ScriptedReply::raw_body(std::string(9 * 1024 * 1024, 'x'))});
  auto body = gateway::plan(scripted_profile(server->endpoint(), WireDialect::Messages), "m",
                            conversation_request(), 10s);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, ClientError::Kind::TooLarge);
}

// A 2xx body that does not parse goes back as it came: the messages dialect returns it directly,
// and the chat form returns it when parse_json fails instead of converting it. No key is set, so
// redacted_answer leaves it alone too.
TEST(Gateway, AnUnreadableBodyIsHandedOnUnchanged) {
  for (auto dialect : {WireDialect::Messages, WireDialect::ChatCompletions}) {
    auto server = serve(dialect, {ScriptedReply::raw_body("<html>oops</html>")});
    auto body = gateway::plan(scripted_profile(server->endpoint(), dialect), "m",
                              conversation_request(), 5s);
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, "<html>oops</html>");
  }
}

// Where the key goes: the dialect's own header unless the profile names one.
struct KeyHeaderCase {
  const char* name;
  WireDialect dialect;
  // Empty means the profile's effective_key_header picks the dialect's default header.
  std::optional<std::string> key_header;
  // The header the server should see the key in, and that header's full value.
  const char* header;
  const char* value;
};

class GatewayKeyHeader : public ::testing::TestWithParam<KeyHeaderCase> {};

// Besides the header's value, this checks that the profile's own header passes through and that
// the key appears in exactly one header and nowhere in the body.
TEST_P(GatewayKeyHeader, SendsTheKeyFromItsSourceInTheRightHeaderOnly) {
  const auto& c = GetParam();
  model::testing::ScopedEnvironment env;
  env.set("QUEN_TEST_GATEWAY_KEY", "sk-gateway-9");
  auto server = serve(c.dialect, {ScriptedReply::answer(plan_response())});
  auto profile = scripted_profile(server->endpoint(), c.dialect);
  profile.credential = {CredentialSource::Kind::Environment, "QUEN_TEST_GATEWAY_KEY"};
  profile.key_header = c.key_header;
  profile.headers = {{"x-service-version", "7"}};
  ASSERT_TRUE(gateway::plan(profile, "m", conversation_request(), 5s));

  auto request = server->requests().at(0);
  EXPECT_EQ(request.header(c.header), c.value);
  EXPECT_EQ(request.header("x-service-version"), "7");
  // Counting every header that holds the key catches a second copy, such as a Bearer line sent
  // beside the dialect's own key header.
  size_t carrying_the_key = 0;
  for (const auto& [name, value] : request.headers) {
    if (value.find("sk-gateway-9") != std::string::npos) ++carrying_the_key;
  }
  EXPECT_EQ(carrying_the_key, 1u);
  EXPECT_EQ(request.body.find("sk-gateway-9"), std::string::npos);
}

// key_header_line adds "Bearer " only when the header name is authorization, whether that comes
// from the chat default or the profile; any other name, such as x-service-key or the messages
// default, gets the bare key.
INSTANTIATE_TEST_SUITE_P(
    Cases, GatewayKeyHeader,
    ::testing::Values(KeyHeaderCase{"MessagesDefault", WireDialect::Messages, std::nullopt,
                                    "x-api-key", "sk-gateway-9"},
                      KeyHeaderCase{"ChatCompletionsDefault", WireDialect::ChatCompletions,
                                    std::nullopt, "authorization", "Bearer sk-gateway-9"},
                      KeyHeaderCase{"MessagesWithBearer", WireDialect::Messages, "authorization",
                                    "authorization", "Bearer sk-gateway-9"},
                      KeyHeaderCase{"OwnHeader", WireDialect::ChatCompletions, "x-service-key",
                                    "x-service-key", "sk-gateway-9"}),
    [](const auto& info) { return info.param.name; });

TEST(Gateway, AVersionHeaderOfTheProfileReplacesTheDefault) {
  auto server = serve(WireDialect::Messages, {ScriptedReply::answer(plan_response())});
  auto profile = scripted_profile(server->endpoint(), WireDialect::Messages);
  // has_header lowers each profile header name before comparing it with the lower-case constant,
  // so this mixed-case name counts and plan adds no default version header.
  profile.headers = {{"Anthropic-Version", "2031-01-01"}};
  ASSERT_TRUE(gateway::plan(profile, "m", conversation_request(), 5s));
  auto request = server->requests().at(0);
  size_t versions = 0;
  for (const auto& [name, value] : request.headers) {
    if (name == "anthropic-version") {
      ++versions;
      EXPECT_EQ(value, "2031-01-01");
    }
  }
  EXPECT_EQ(versions, 1u);
}

// A non-empty tools array, the one condition under which messages_request adds tool_choice when
// the profile requires a tool call.
Json request_with_a_tool() {
  Json request = conversation_request();
  request["tools"] = Json::array(
      {Json{{"name", "plan"},
            {"description", "The answer."},
            {"input_schema", Json{{"type", "object"}, {"properties", Json::object()}}}}});
  return request;
}

// Three calls on one profile: forced with a tool; no tool, so nothing to force; and
// require_tool_call switched off, where the tools are still sent but tool_choice is not.
TEST_P(GatewayDialects, AsksForAToolCallInTheDialectsFormUnlessSwitchedOff) {
  auto server = serve(
      GetParam(), {ScriptedReply::answer(plan_response()), ScriptedReply::answer(plan_response()),
                   ScriptedReply::answer(plan_response())});
  auto profile = scripted_profile(server->endpoint(), GetParam());
  ASSERT_TRUE(gateway::plan(profile, "m", request_with_a_tool(), 5s));
  // Without tools there is nothing to ask for.
  ASSERT_TRUE(gateway::plan(profile, "m", conversation_request(), 5s));
  profile.require_tool_call = false;
  ASSERT_TRUE(gateway::plan(profile, "m", request_with_a_tool(), 5s));

  auto requests = server->requests();
  ASSERT_EQ(requests.size(), 3u);
  Json forced = requests[0].json();
  std::vector<std::string> keys;
  // messages_request writes tool_choice right after tools as it copies the members in order; the
  // key order checked here holds only because the Json type keeps insertion order.
  for (const auto& [key, value] : forced.items()) keys.push_back(key);
  if (GetParam() == WireDialect::Messages) {
    EXPECT_EQ(forced["tool_choice"], (Json{{"type", "any"}}));
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "max_tokens", "system", "tools",
                                              "tool_choice", "messages"}));
  } else {
    // The chat form asks for a tool call with the string "required", and its conversion leaves the
    // system text inside messages, which is why its key list differs.
    EXPECT_EQ(forced["tool_choice"], "required");
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "max_tokens", "messages", "tools",
                                              "tool_choice"}));
  }
  EXPECT_FALSE(requests[1].json().contains("tool_choice"));
  EXPECT_FALSE(requests[2].json().contains("tool_choice"));
  EXPECT_TRUE(requests[2].json().contains("tools"));
}

TEST(Gateway, StandInIdsDoNotRepeatThoseOfEarlierTurns) {
  // The second turn of a conversation whose first turn made two calls; the server leaves the
  // id of the new call out.
  Json request = conversation_request();
  request["messages"].push_back(
      Json{{"role", "assistant"},
           {"content", Json::array({tool_use("call_1", "list_applications", Json::object()),
                                    tool_use("call_2", "list_operations", Json::object())})}});
  request["messages"].push_back(
      Json{{"role", "user"},
           {"content", Json::array({Json{{"type", "tool_result"}, {"tool_use_id", "call_1"}},
                                    Json{{"type", "tool_result"}, {"tool_use_id", "call_2"}}})}});
  auto server = serve(WireDialect::ChatCompletions,
                      {ScriptedReply::raw_body(R"({"choices": [{"finish_reason": "tool_calls",
                          "message": {"content": null, "tool_calls": [{"type": "function",
                          "function": {"name": "plan", "arguments": "{}"}}]}}]})")});
  auto body = gateway::plan(scripted_profile(server->endpoint(), WireDialect::ChatCompletions), "m",
                            request, 5s);
  ASSERT_TRUE(body) << body.error().display();
  // tool_calls_made counts the two calls already in the conversation, so the id given to the
  // answer's id-less call continues the count at call_3 instead of clashing with call_1.
  EXPECT_EQ((*parse_json(*body))["content"][0]["id"], "call_3");
}

// The profile's token_limit_field is passed to to_chat_completions_request; by default the limit
// stays in max_tokens, and MaxCompletionTokens moves the same 4096 into max_completion_tokens.
TEST(Gateway, TheTokenLimitGoesInTheMemberTheProfileNames) {
  auto server = serve(WireDialect::ChatCompletions, {ScriptedReply::answer(plan_response()),
                                                     ScriptedReply::answer(plan_response())});
  auto profile = scripted_profile(server->endpoint(), WireDialect::ChatCompletions);
  ASSERT_TRUE(gateway::plan(profile, "m", conversation_request(), 5s));
  profile.token_limit_field = TokenLimitField::MaxCompletionTokens;
  ASSERT_TRUE(gateway::plan(profile, "m", conversation_request(), 5s));
  auto requests = server->requests();
  EXPECT_EQ(requests[0].json()["max_tokens"], 4096);
  EXPECT_FALSE(requests[0].json().contains("max_completion_tokens"));
  EXPECT_EQ(requests[1].json()["max_completion_tokens"], 4096);
  EXPECT_FALSE(requests[1].json().contains("max_tokens"));
}

// A 429 for a used-up quota is final; a 429 for going too fast is waited out.
struct QuotaCase {
  const char* name;
  WireDialect dialect;
  // The raw 429 body the service sends first; the second reply in the script is always a success.
  const char* body;
  // Whether means_quota_exhausted should take the body as a used-up quota.
  bool exhausted;
};

class GatewayQuota : public ::testing::TestWithParam<QuotaCase> {};

// An exhausted quota returns QuotaExhausted after one request. Otherwise the 429 is an ordinary
// busy answer, waited out under kQuickRetry, and the scripted success arrives on the second
// request.
TEST_P(GatewayQuota, AnExhaustedQuotaIsNotAskedAgain) {
  const auto& c = GetParam();
  auto server = serve(
      c.dialect, {ScriptedReply::raw_body(c.body, 429), ScriptedReply::answer(plan_response())});
  auto body = gateway::plan(scripted_profile(server->endpoint(), c.dialect), "m",
                            conversation_request(), 20s, kQuickRetry);
  if (!c.exhausted) {
    EXPECT_TRUE(body) << body.error().display();
    EXPECT_EQ(server->request_count(), 2u);
    return;
  }
  ASSERT_FALSE(body);
  EXPECT_EQ(server->request_count(), 1u);
  EXPECT_EQ(body.error().kind, ClientError::Kind::QuotaExhausted);
  EXPECT_TRUE(body.error().display().starts_with(
      "the model service answered 429: its quota is used up, so it was not asked again: "))
      << body.error().display();
}

// First case: error.code and error.type both read insufficient_quota. Second: code is the number
// 429, so the member check fails, but the folded body contains "exceeded your current quota". The
// two rate-limit bodies hold neither a listed code nor any of the listed phrases, so they count as
// busy.
INSTANTIATE_TEST_SUITE_P(
    Cases, GatewayQuota,
    ::testing::Values(
        QuotaCase{
            "InsufficientQuota", WireDialect::ChatCompletions,
            R"({"error": {"message": "You exceeded your current quota, please check your plan and billing details.", "type": "insufficient_quota", "param": null, "code": "insufficient_quota"}})",
            true},
        QuotaCase{"QuotaNamedOnlyInTheMessage", WireDialect::ChatCompletions,
                  R"({"error": {"message": "You exceeded your current quota.", "code": 429}})",
                  true},
        QuotaCase{
            "ChatRateLimit", WireDialect::ChatCompletions,
            R"({"error": {"message": "Rate limit reached for requests", "type": "requests", "code": "rate_limit_exceeded"}})",
            false},
        QuotaCase{
            "MessagesRateLimit", WireDialect::Messages,
            R"({"type": "error", "error": {"type": "rate_limit_error", "message": "Number of request tokens has exceeded your per-minute rate limit"}})",
            false}),
    [](const auto& info) { return info.param.name; });

// The 401 text holds the key; plan runs redact over the error detail, which replaces every
// occurrence with [redacted] before the error reaches the caller.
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
      // The escaped raw body is sent only in the messages dialect; the chat dialect gets only the
      // plain echoing answer.
      if (dialect == WireDialect::ChatCompletions && reply.raw.has_value()) continue;
      auto server = serve(dialect, {reply});
      auto profile = scripted_profile(server->endpoint(), dialect);
      profile.credential = {CredentialSource::Kind::Environment, "QUEN_TEST_GATEWAY_KEY"};
      auto body = gateway::plan(profile, "m", conversation_request(), 5s);
      ASSERT_TRUE(body) << body.error().display();
      // Three checks: the key is absent from the raw text and from the parsed document, and the
      // redaction marker is present, so the key was replaced rather than dropped.
      EXPECT_EQ(body->find("sk-echoed-4"), std::string::npos) << *body;
      auto parsed = parse_json(*body);
      ASSERT_TRUE(parsed) << *body;
      EXPECT_EQ(parsed->dump().find("sk-echoed-4"), std::string::npos) << *body;
      EXPECT_NE(body->find("[redacted]"), std::string::npos) << *body;
    }
  }
}

// An unset variable makes read_credential fail, so available reports false and plan returns a
// Credential error before building any request.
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

// available never connects, so nothing needs to listen on port 9. It checks only for an http or
// https scheme and for a selected model that the profile lists, and an unlisted model leaves
// selected_descriptor null.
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

// Both proxy variables point at an address that refuses connections, so the call succeeds only if
// the local endpoint is reached directly; is_this_machine treats localhost, ::1 and 127.* hosts as
// local and tells http_post to go direct.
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

// The second plan call meets a 429 and asks again, so two calls make three requests. All three
// arriving on the first request's connection shows that the connection is reused across separate
// plan calls and across retries.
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
