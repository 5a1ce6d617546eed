// The provider files in examples/providers, each loaded as a person would use it and pointed at
// the scripted model service instead of the real one, hold the conversation's requests to the
// shape each dialect's services document: path, headers, body members and their order, tool
// definitions, the tool choice, and tool results that answer their calls by id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "planner_test_catalogue.h"
#include "quen/agent/model/model_planner.h"
#include "quen/agent/planning/catalogue_tools.h"
#include "quen/model/provider_config.h"
#include "quen/model/testing/scoped_environment.h"
#include "quen/model/testing/scripted_model_server.h"

namespace quen::agent {
namespace {

using namespace planner_test;

using namespace std::chrono_literals;
using model::CredentialSource;
using model::TokenLimitField;
using model::WireDialect;
using model::testing::model_response;
using model::testing::ScriptedModelServer;
using model::testing::ScriptedReply;
using model::testing::tool_use;

constexpr const char* kTestKey = "sk-example-test-5c1e";

struct ExampleCase {
  const char* file;
  WireDialect dialect;
  // The variable the file names for its key; none for a server on this machine.
  const char* key_variable;
  const char* model;
  TokenLimitField token_limit;
};

void PrintTo(const ExampleCase& c, std::ostream* out) { *out << c.file; }

const ExampleCase kExamples[] = {
    {"hosted-messages.json", WireDialect::Messages, "ANTHROPIC_API_KEY", "claude-sonnet-4-5",
     TokenLimitField::MaxTokens},
    {"hosted-chat-completions.json", WireDialect::ChatCompletions, "OPENAI_API_KEY", "gpt-5-mini",
     TokenLimitField::MaxCompletionTokens},
    {"llama-cpp.json", WireDialect::ChatCompletions, nullptr, "local", TokenLimitField::MaxTokens},
    {"vllm.json", WireDialect::ChatCompletions, nullptr, "local", TokenLimitField::MaxTokens},
    {"ollama.json", WireDialect::ChatCompletions, nullptr, "qwen2.5:7b",
     TokenLimitField::MaxTokens},
};

std::filesystem::path example_path(const char* file) {
  return std::filesystem::path(QUEN_SOURCE_DIR) / "examples" / "providers" / file;
}

// The endpoint's path ("/v1") on the scripted service's host and port.
std::string on_server(const std::string& endpoint, const ScriptedModelServer& server) {
  auto host_start = endpoint.find("://") + 3;
  auto path = endpoint.substr(endpoint.find('/', host_start));
  return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

const Json kListInput{{"application", "word-processor"}};

// Two discovery calls in one turn, then the plan.
std::vector<ScriptedReply> script() {
  Json plan{{"steps", Json::array({Json{{"operation", kTable}, {"arguments", Json::object()}}})},
            {"why", "a table was asked for"},
            {"then", nullptr}};
  return {ScriptedReply::answer(
              model_response(Json::array({tool_use("toolu_a1", "list_applications", Json::object()),
                                          tool_use("toolu_a2", "list_operations", kListInput)}))),
          ScriptedReply::answer(
              model_response(Json::array({tool_use("toolu_p", "plan", std::move(plan))})))};
}

class ExampleProfiles : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleProfiles, TheFileLoadsAsTheProfileItDescribes) {
  const auto& c = GetParam();
  auto loaded = model::ProviderConfig::load_file(example_path(c.file));
  ASSERT_TRUE(loaded) << loaded.error().detailed();
  ASSERT_TRUE(*loaded) << "missing: " << example_path(c.file);
  const model::ProviderProfile* profile = (*loaded)->active_profile();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->dialect, c.dialect);
  EXPECT_TRUE(profile->discovery_negotiated);
  ASSERT_NE(profile->selected_descriptor(), nullptr);
  EXPECT_EQ(profile->selected_descriptor()->id, c.model);
  EXPECT_EQ(profile->token_limit_field, c.token_limit);
  EXPECT_TRUE(profile->require_tool_call);
  // The file names where the key is kept, never a key; servers on this machine need none.
  if (c.key_variable != nullptr) {
    EXPECT_EQ(profile->credential,
              (CredentialSource{CredentialSource::Kind::Environment, c.key_variable}));
  } else {
    EXPECT_EQ(profile->credential.kind, CredentialSource::Kind::None);
  }
  EXPECT_FALSE(profile->key_header) << "the dialect's own key header is the one to use";
  auto planner = planner_config_from(&*profile, 9000ms, true);
  ASSERT_TRUE(planner.profile);
  EXPECT_EQ(planner.profile->model_id(), c.model);
}

TEST_P(ExampleProfiles, AConversationSpeaksTheDialectsDocumentedShape) {
  const auto& c = GetParam();
  auto loaded = model::ProviderConfig::load_file(example_path(c.file));
  ASSERT_TRUE(loaded && *loaded);
  model::ProviderProfile profile = *(*loaded)->active_profile();
  auto started = ScriptedModelServer::start(c.dialect, script());
  ASSERT_TRUE(started);
  auto& server = *started;
  profile.endpoint = on_server(profile.endpoint, *server);
  model::testing::ScopedEnvironment env;
  if (c.key_variable != nullptr) env.set(c.key_variable, kTestKey);

  PlannerConfig config = planner_config_from(&profile, 20s, true);
  ASSERT_TRUE(planner_live(config));
  const PromptBlock blocks[] = {{"paragraph", "Fruit"}};
  auto plan = plan_with_model(config, "Claude: a grid please", blocks, catalogue(), kMaxPlanSteps);
  ASSERT_TRUE(plan) << plan.error().text;
  EXPECT_EQ(plan->steps, (std::vector<PlanStep>{{kTable, Json::object()}}));

  // What the discovery tools answered, for the second request's tool results.
  ConversationState state;
  const std::string applications =
      run_tool("list_applications", Json::object(), catalogue(), state);
  const std::string operations = run_tool("list_operations", kListInput, catalogue(), state);
  const Json first_tools = tool_definitions(ConversationState{}.listed, kMaxPlanSteps);
  const Json second_tools = tool_definitions(state.listed, kMaxPlanSteps);

  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("content-type"), "application/json");
    if (c.dialect == WireDialect::Messages) {
      EXPECT_EQ(request.path, "/v1/messages");
      EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
      EXPECT_EQ(request.header("x-api-key"), kTestKey);
      EXPECT_FALSE(request.header("authorization"));
    } else {
      EXPECT_EQ(request.path, "/v1/chat/completions");
      EXPECT_FALSE(request.header("anthropic-version"));
      EXPECT_FALSE(request.header("x-api-key"));
      if (c.key_variable != nullptr) {
        EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + kTestKey);
      } else {
        EXPECT_FALSE(request.header("authorization"));
      }
    }
    EXPECT_EQ(request.body.find(kTestKey), std::string::npos);
  }

  const Json first = requests[0].json();
  const Json second = requests[1].json();
  if (c.dialect == WireDialect::Messages) {
    const std::vector<std::string> members = {"model", "max_tokens",  "system",
                                              "tools", "tool_choice", "messages"};
    EXPECT_EQ(keys_of(first), members);
    EXPECT_EQ(keys_of(second), members);
    EXPECT_EQ(first["model"], c.model);
    EXPECT_EQ(first["max_tokens"], 4096);
    EXPECT_EQ(first["system"], std::string(kSystemPrompt));
    EXPECT_EQ(first["tools"], first_tools);
    EXPECT_EQ(second["tools"], second_tools);
    EXPECT_EQ(first["tool_choice"], (Json{{"type", "any"}}));
    ASSERT_EQ(second["messages"].size(), 3u);
    EXPECT_EQ(second["messages"][0], first["messages"][0]);
    const Json& assistant = second["messages"][1];
    EXPECT_EQ(assistant["role"], "assistant");
    EXPECT_EQ(assistant["content"][0]["id"], "toolu_a1");
    EXPECT_EQ(assistant["content"][1]["id"], "toolu_a2");
    EXPECT_EQ(assistant["content"][1]["input"], kListInput);
    EXPECT_EQ(second["messages"][2],
              (Json{{"role", "user"},
                    {"content", Json::array({Json{{"type", "tool_result"},
                                                  {"tool_use_id", "toolu_a1"},
                                                  {"content", applications}},
                                             Json{{"type", "tool_result"},
                                                  {"tool_use_id", "toolu_a2"},
                                                  {"content", operations}}})}}));
  } else {
    const std::string limit = c.token_limit == TokenLimitField::MaxCompletionTokens
                                  ? "max_completion_tokens"
                                  : "max_tokens";
    const std::vector<std::string> members = {"model", limit, "messages", "tools", "tool_choice"};
    EXPECT_EQ(keys_of(first), members);
    EXPECT_EQ(keys_of(second), members);
    EXPECT_EQ(first["model"], c.model);
    EXPECT_EQ(first[limit], 4096);
    EXPECT_EQ(first["tool_choice"], "required");
    EXPECT_EQ(first["messages"][0],
              (Json{{"role", "system"}, {"content", std::string(kSystemPrompt)}}));
    EXPECT_EQ(first["messages"][1]["role"], "user");
    // Function tools carrying the same names, descriptions and schemas.
    for (const auto& [sent, defined] :
         {std::pair{first["tools"], first_tools}, std::pair{second["tools"], second_tools}}) {
      ASSERT_EQ(sent.size(), defined.size());
      for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i], (Json{{"type", "function"},
                                 {"function", Json{{"name", defined[i]["name"]},
                                                   {"description", defined[i]["description"]},
                                                   {"parameters", defined[i]["input_schema"]}}}}));
      }
    }
    ASSERT_EQ(second["messages"].size(), 5u);
    const Json& assistant = second["messages"][2];
    EXPECT_EQ(keys_of(assistant), (std::vector<std::string>{"role", "content", "tool_calls"}));
    EXPECT_EQ(assistant["role"], "assistant");
    EXPECT_TRUE(assistant["content"].is_null());
    ASSERT_EQ(assistant["tool_calls"].size(), 2u);
    EXPECT_EQ(assistant["tool_calls"][0],
              (Json{{"id", "toolu_a1"},
                    {"type", "function"},
                    {"function", Json{{"name", "list_applications"}, {"arguments", "{}"}}}}));
    EXPECT_EQ(assistant["tool_calls"][1]["id"], "toolu_a2");
    EXPECT_EQ(Json::parse(assistant["tool_calls"][1]["function"]["arguments"].get<std::string>()),
              kListInput);
    EXPECT_EQ(second["messages"][3],
              (Json{{"role", "tool"}, {"tool_call_id", "toolu_a1"}, {"content", applications}}));
    EXPECT_EQ(second["messages"][4],
              (Json{{"role", "tool"}, {"tool_call_id", "toolu_a2"}, {"content", operations}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ExampleProfiles, ::testing::ValuesIn(kExamples),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.file; *p != '.'; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

TEST(ExampleProfiles, EveryFileInTheFolderIsCovered) {
  std::vector<std::string> on_disk;
  for (const auto& file : std::filesystem::directory_iterator(
           std::filesystem::path(QUEN_SOURCE_DIR) / "examples" / "providers")) {
    on_disk.push_back(file.path().filename().string());
  }
  std::sort(on_disk.begin(), on_disk.end());
  std::vector<std::string> covered;
  for (const auto& c : kExamples) covered.push_back(c.file);
  std::sort(covered.begin(), covered.end());
  EXPECT_EQ(on_disk, covered);
}

}  // namespace
}  // namespace quen::agent
