#include "quen/model/chat_completions.h"

#include <gtest/gtest.h>

#include "quen/model/testing/scripted_model_server.h"

namespace quen::model {
namespace {

Json parse(const char* text) { return *parse_json(text); }

TEST(ChatCompletions, TranslatesAWholeConversationRequest) {
  Json request = parse(R"({
    "model": "m", "max_tokens": 4096, "system": "be brief",
    "tools": [{"name": "list_operations", "description": "What can be done",
               "input_schema": {"type": "object", "properties": {}, "additionalProperties": false}}],
    "messages": [
      {"role": "user", "content": "The shared document as it stands"},
      {"role": "assistant", "content": [
        {"type": "text", "text": "Looking."},
        {"type": "tool_use", "id": "t1", "name": "list_operations", "input": {"search": "table"}},
        {"type": "tool_use", "id": "t2", "name": "list_applications", "input": null}]},
      {"role": "user", "content": [
        {"type": "tool_result", "tool_use_id": "t1", "content": "  a#b — B\n"},
        {"type": "tool_result", "tool_use_id": "t2", "content": "apps"}]}
    ]})");
  Json expected = parse(R"({
    "model": "served-model", "max_tokens": 4096,
    "messages": [
      {"role": "system", "content": "be brief"},
      {"role": "user", "content": "The shared document as it stands"},
      {"role": "assistant", "content": "Looking.", "tool_calls": [
        {"id": "t1", "type": "function",
         "function": {"name": "list_operations", "arguments": "{\"search\":\"table\"}"}},
        {"id": "t2", "type": "function",
         "function": {"name": "list_applications", "arguments": "{}"}}]},
      {"role": "tool", "tool_call_id": "t1", "content": "  a#b — B\n"},
      {"role": "tool", "tool_call_id": "t2", "content": "apps"}
    ],
    "tools": [{"type": "function", "function": {"name": "list_operations",
               "description": "What can be done",
               "parameters": {"type": "object", "properties": {}, "additionalProperties": false}}}]
  })");
  EXPECT_EQ(to_chat_completions_request(request, "served-model"), expected);
}

TEST(ChatCompletions, TheTokenLimitAndTheToolChoiceTakeTheDialectsForm) {
  Json request = parse(R"({"model": "m", "max_tokens": 4096, "tools": [],
                           "tool_choice": {"type": "any"}, "messages": []})");
  auto out = to_chat_completions_request(request, "m", TokenLimitField::MaxCompletionTokens);
  EXPECT_EQ(out["max_completion_tokens"], 4096);
  EXPECT_FALSE(out.contains("max_tokens"));
  EXPECT_EQ(out["tool_choice"], "required");

  request["tool_choice"] = parse(R"({"type": "tool", "name": "plan"})");
  EXPECT_EQ(to_chat_completions_request(request, "m")["tool_choice"],
            parse(R"({"type": "function", "function": {"name": "plan"}})"));
  request["tool_choice"] = parse(R"({"type": "auto"})");
  EXPECT_EQ(to_chat_completions_request(request, "m")["tool_choice"], "auto");
  request.erase("tool_choice");
  EXPECT_FALSE(to_chat_completions_request(request, "m").contains("tool_choice"));
}

TEST(ChatCompletions, CountsTheToolCallsOfEarlierTurns) {
  Json request = parse(R"({"messages": [
      {"role": "user", "content": "hi"},
      {"role": "assistant", "content": [{"type": "text", "text": "x"},
        {"type": "tool_use", "id": "a", "name": "n", "input": {}},
        {"type": "tool_use", "id": "b", "name": "n", "input": {}}]},
      {"role": "user", "content": [{"type": "tool_use", "id": "not-an-assistant-turn"}]},
      {"role": "assistant", "content": [{"type": "tool_use", "id": "c", "name": "n"}]}]})");
  EXPECT_EQ(tool_calls_made(request), 3u);
  EXPECT_EQ(tool_calls_made(parse("{}")), 0u);
}

TEST(ChatCompletions, StandInIdsNumberOnFromEarlierCalls) {
  Json response = parse(R"({"choices": [{"finish_reason": "tool_calls", "message": {"tool_calls": [
      {"type": "function", "function": {"name": "list_applications", "arguments": "{}"}},
      {"id": "real", "type": "function", "function": {"name": "list_operations", "arguments": "{}"}},
      {"function": {"name": "list_operations", "arguments": "{}"}}]}}]})");
  auto out = from_chat_completions_response(response, 4);
  ASSERT_EQ(out["content"].size(), 3u);
  EXPECT_EQ(out["content"][0]["id"], "call_5");
  EXPECT_EQ(out["content"][1]["id"], "real");
  EXPECT_EQ(out["content"][2]["id"], "call_7");
}

TEST(ChatCompletions, AnAssistantTurnWithoutTextHasNullContent) {
  Json request = parse(R"({"messages": [{"role": "assistant", "content": [
      {"type": "tool_use", "id": "t", "name": "plan", "input": {}}]}]})");
  auto out = to_chat_completions_request(request, "m");
  EXPECT_TRUE(out["messages"][0]["content"].is_null());
}

struct ResponseCase {
  const char* name;
  const char* chat;
  const char* messages;
};

class ChatCompletionsResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(ChatCompletionsResponse, TranslatesBack) {
  EXPECT_EQ(from_chat_completions_response(parse(GetParam().chat)), parse(GetParam().messages));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatCompletionsResponse,
    ::testing::Values(
        ResponseCase{"ToolCalls",
                     R"({"choices": [{"finish_reason": "tool_calls", "message": {"content": null,
                        "tool_calls": [{"id": "c1", "type": "function", "function": {"name": "plan",
                        "arguments": "{\"steps\": [], \"why\": \"x\"}"}}]}}]})",
                     R"({"stop_reason": "tool_use", "content": [{"type": "tool_use", "id": "c1",
                        "name": "plan", "input": {"steps": [], "why": "x"}}]})"},
        ResponseCase{
            "TextAndStop",
            R"({"choices": [{"finish_reason": "stop", "message": {"content": "hello"}}]})",
            R"({"stop_reason": "end_turn", "content": [{"type": "text", "text": "hello"}]})"},
        ResponseCase{"Refusal",
                     R"({"choices": [{"finish_reason": "stop", "message": {"content": null,
                        "refusal": "no"}}]})",
                     R"({"stop_reason": "refusal", "content": []})"},
        ResponseCase{"ContentFilter",
                     R"({"choices": [{"finish_reason": "content_filter", "message": {}}]})",
                     R"({"stop_reason": "refusal", "content": []})"},
        ResponseCase{"Length", R"({"choices": [{"finish_reason": "length", "message": {}}]})",
                     R"({"stop_reason": "max_tokens", "content": []})"},
        ResponseCase{"NoChoices", R"({"choices": []})", R"({"stop_reason": null})"},
        ResponseCase{"NotAnObject", R"([1, 2])", R"({"stop_reason": null})"},
        ResponseCase{"MissingIdGetsAStandIn",
                     R"({"choices": [{"finish_reason": "tool_calls", "message": {"tool_calls": [
                        {"type": "function", "function": {"name": "list_applications",
                        "arguments": ""}}]}}]})",
                     R"({"stop_reason": "tool_use", "content": [{"type": "tool_use",
                        "id": "call_1", "name": "list_applications", "input": {}}]})"},
        ResponseCase{"ArgumentsNotJsonStayText",
                     R"({"choices": [{"finish_reason": "tool_calls", "message": {"tool_calls": [
                        {"id": "c", "function": {"name": "plan", "arguments": "{steps"}}]}}]})",
                     R"({"stop_reason": "tool_use", "content": [{"type": "tool_use", "id": "c",
                        "name": "plan", "input": "{steps"}]})"},
        ResponseCase{"StopBesideToolCallsIsAToolUse",
                     R"({"choices": [{"finish_reason": "stop", "message": {"content": "",
                        "tool_calls": [{"id": "c1", "function": {"name": "list_applications",
                        "arguments": "{}"}}]}}]})",
                     R"({"stop_reason": "tool_use", "content": [{"type": "tool_use", "id": "c1",
                        "name": "list_applications", "input": {}}]})"},
        ResponseCase{"ArgumentsAsAnObject",
                     R"({"choices": [{"finish_reason": "tool_calls", "message": {"tool_calls": [
                        {"id": "c", "function": {"name": "plan", "arguments": {"why": "x"}}}]}}]})",
                     R"({"stop_reason": "tool_use", "content": [{"type": "tool_use", "id": "c",
                        "name": "plan", "input": {"why": "x"}}]})"},
        ResponseCase{"ArgumentsEncodedTwice",
                     R"({"choices": [{"finish_reason": "tool_calls", "message": {"tool_calls": [
                        {"id": "c", "function": {"name": "plan",
                        "arguments": "\"{\\\"why\\\": \\\"x\\\"}\""}}]}}]})",
                     R"({"stop_reason": "tool_use", "content": [{"type": "tool_use", "id": "c",
                        "name": "plan", "input": {"why": "x"}}]})"},
        ResponseCase{"ExtraFieldsAreIgnored",
                     R"({"id": "x", "object": "chat.completion", "created": 1, "model": "m",
                        "system_fingerprint": "fp", "usage": {"prompt_tokens": 9},
                        "choices": [{"index": 0, "logprobs": null, "finish_reason": "tool_calls",
                        "message": {"role": "assistant", "content": null, "reasoning_content": "hm",
                        "tool_calls": [{"index": 0, "id": "c", "type": "function",
                        "function": {"name": "list_applications", "arguments": "{}"}}]}}]})",
                     R"({"stop_reason": "tool_use", "content": [{"type": "tool_use", "id": "c",
                        "name": "list_applications", "input": {}}]})"},
        ResponseCase{"NoNameStaysNameless",
                     R"({"choices": [{"finish_reason": "tool_calls", "message": {"tool_calls": [
                        {"id": "c", "function": {"arguments": "{}"}}]}}]})",
                     R"({"stop_reason": "tool_use", "content": [{"type": "tool_use", "id": "c",
                        "input": {}}]})"}),
    [](const auto& info) { return info.param.name; });

TEST(ChatCompletions, TheScriptedServersTranslationRoundTrips) {
  Json response = model::testing::model_response(
      Json::array({model::testing::text_block("thinking"),
                   model::testing::tool_use("a", "list_operations", Json{{"kind", "x"}}),
                   model::testing::tool_use("b", "describe_operation", Json{{"operation", "y"}})}));
  Json back =
      from_chat_completions_response(model::testing::to_chat_completions_response(response));
  EXPECT_EQ(back["stop_reason"], "tool_use");
  EXPECT_EQ(back["content"], response["content"]);
}

}  // namespace
}  // namespace quen::model
