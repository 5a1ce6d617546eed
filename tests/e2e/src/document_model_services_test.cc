// The example provider files end to end: a real broker, a quen-room host and the agent as
// processes, the agent configured by one of examples/providers (pointed at a scripted service
// in this test process instead of the real one), and the service answering as that kind of
// service really does: several tool calls in one turn, extra members everywhere, text beside
// the calls, and in the chat-completions dialect ids left out, arguments sent as an object
// and a "stop" finish reason beside the calls. The model's plan is what changes the document.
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

// The key placed in the case's key variable. The test expects it in the request headers and never
// in the agent's log.
constexpr char kKey[] = "e2e-example-key-91d2";
// The operation id that every case's plan names. The cases with a describe turn also describe this
// id.
constexpr char kTable[] = "word-processor.document#insert-table";

// The plan tool's input: one step with no arguments, and a why that the run records after the
// model name.
const Json kPlanInput{
    {"steps", Json::array({Json{{"operation", kTable}, {"arguments", Json::object()}}})},
    {"why", "a grid of numbers is a table"},
    {"then", nullptr}};

// One call as a chat-completions server writes it.
struct ChatCall {
  std::optional<std::string> id;  // some servers leave it out
  std::string name;
  Json input;
  bool arguments_as_object = false;  // most send JSON text, some an object
};

// Builds a whole chat-completions response. Each call gets its position as its index, so two calls
// get indexes 0 and 1. A call gets an id only when one is given. Its arguments go out as JSON text
// unless the call asks for an object.
std::string chat_body(const std::vector<ChatCall>& calls, const std::string& finish_reason,
                      Json content, Json extra_message_members = Json::object()) {
  Json tool_calls = Json::array();
  for (size_t i = 0; i < calls.size(); ++i) {
    Json call{{"index", i}};
    if (calls[i].id) call["id"] = *calls[i].id;
    call["type"] = "function";
    Json arguments =
        calls[i].arguments_as_object ? calls[i].input : Json(to_json_text(calls[i].input));
    call["function"] = Json{{"name", calls[i].name}, {"arguments", std::move(arguments)}};
    tool_calls.push_back(std::move(call));
  }
  Json message{{"role", "assistant"}, {"content", std::move(content)}};
  // The extra members are copied before tool_calls is set, so an extra named tool_calls could
  // never replace the calls.
  for (const auto& [key, value] : extra_message_members.items()) message[key] = value;
  message["tool_calls"] = std::move(tool_calls);
  // Only the choices member carries the turn. Whatever the agent does with the id, usage and
  // fingerprint members, the run still has to reach its checks.
  return to_json_text(Json{
      {"id", "chatcmpl-7f"},
      {"object", "chat.completion"},
      {"created", 1765000000},
      {"model", "served-model"},
      {"choices", Json::array({Json{{"index", 0},
                                    {"message", std::move(message)},
                                    {"logprobs", nullptr},
                                    {"finish_reason", finish_reason}}})},
      {"usage", Json{{"prompt_tokens", 2100}, {"completion_tokens", 40}, {"total_tokens", 2140}}},
      {"system_fingerprint", "fp_e2e"}});
}

// Builds a messages-dialect response whose content is the given block array, with tool_use as the
// stop reason on every turn.
std::string messages_body(Json content) {
  return to_json_text(Json{{"id", "msg_01e2e"},
                           {"type", "message"},
                           {"role", "assistant"},
                           {"model", "served-model"},
                           {"content", std::move(content)},
                           {"stop_reason", "tool_use"},
                           {"stop_sequence", nullptr},
                           {"usage", Json{{"input_tokens", 2100},
                                          {"cache_creation_input_tokens", 0},
                                          {"cache_read_input_tokens", 0},
                                          {"output_tokens", 40}}}});
}

// One tool_use block. The agent's next request has to answer this id as tool_use_id, in the same
// order as the calls.
Json messages_call(const std::string& id, const std::string& name, Json input) {
  return Json{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", std::move(input)}};
}

const Json kListInput{{"application", "word-processor"}};

// One example provider file with the dialect it speaks and the replies it serves. The replies are
// consumed one per request, so their count must equal the number of requests the agent makes. With
// no key variable, no key is put in the environment, and chat-completions requests are expected to
// carry no authorization header.
struct ServiceCase {
  std::string name;
  std::string file;
  WireDialect dialect;
  std::optional<std::string> key_variable;
  std::vector<std::string> replies;  // raw bodies, in order
};

// Makes gtest print a case by its name rather than as raw bytes.
void PrintTo(const ServiceCase& c, std::ostream* out) { *out << c.name; }

// Three turns: text beside two calls, then a describe call, then the plan.
ServiceCase hosted_messages() {
  return {"HostedMessages",
          "hosted-messages.json",
          WireDialect::Messages,
          "ANTHROPIC_API_KEY",
          {messages_body(
               Json::array({Json{{"type", "text"}, {"text", "Let me see what this room offers."}},
                            messages_call("toolu_01A", "list_applications", Json::object()),
                            messages_call("toolu_01B", "list_operations", kListInput)})),
           messages_body(Json::array(
               {messages_call("toolu_01C", "describe_operation", Json{{"operation", kTable}})})),
           messages_body(Json::array({messages_call("toolu_01D", "plan", kPlanInput)}))}};
}

// Every turn's message carries a null refusal and empty annotations beside the calls.
ServiceCase hosted_chat_completions() {
  const Json extras{{"refusal", nullptr}, {"annotations", Json::array()}};
  return {"HostedChatCompletions",
          "hosted-chat-completions.json",
          WireDialect::ChatCompletions,
          "OPENAI_API_KEY",
          {chat_body({{"call_Ab1", "list_applications", Json::object()},
                      {"call_Ab2", "list_operations", kListInput}},
                     "tool_calls", nullptr, extras),
           chat_body({{"call_Ab3", "describe_operation", Json{{"operation", kTable}}}},
                     "tool_calls", nullptr, extras),
           chat_body({{"call_Ab4", "plan", kPlanInput}}, "tool_calls", nullptr, extras)}};
}

// Two turns, with no describe in between. The second turn's text is empty rather than null.
ServiceCase llama_cpp() {
  // Text beside the calls and "stop" as the finish reason.
  return {"LlamaCpp",
          "llama-cpp.json",
          WireDialect::ChatCompletions,
          std::nullopt,
          {chat_body({{"Xk2mQ1", "list_applications", Json::object()},
                      {"Xk2mQ2", "list_operations", kListInput}},
                     "stop", "I will look first."),
           chat_body({{"Xk2mQ3", "plan", kPlanInput}}, "stop", "")}};
}

// The first turn pairs list_operations with describe_operation and skips list_applications, and
// every message carries a null reasoning member.
ServiceCase vllm() {
  return {"Vllm",
          "vllm.json",
          WireDialect::ChatCompletions,
          std::nullopt,
          {chat_body({{"chatcmpl-tool-1a", "list_operations", kListInput},
                      {"chatcmpl-tool-1b", "describe_operation", Json{{"operation", kTable}}}},
                     "tool_calls", nullptr, Json{{"reasoning_content", nullptr}}),
           chat_body({{"chatcmpl-tool-2a", "plan", kPlanInput}}, "tool_calls", nullptr,
                     Json{{"reasoning_content", nullptr}})}};
}

ServiceCase ollama() {
  // No ids at all, arguments as objects, and "stop" beside the calls.
  return {"Ollama",
          "ollama.json",
          WireDialect::ChatCompletions,
          std::nullopt,
          {chat_body({{std::nullopt, "list_applications", Json::object(), true},
                      {std::nullopt, "list_operations", kListInput, true}},
                     "stop", ""),
           chat_body({{std::nullopt, "describe_operation", Json{{"operation", kTable}}, true}},
                     "stop", ""),
           chat_body({{std::nullopt, "plan", kPlanInput, true}}, "stop", "")}};
}

// The example file, pointed at `server` (same path), written where the agent will read it.
std::filesystem::path write_example(const TempDir& dir, const std::string& file,
                                    const ScriptedModelServer& server) {
  // Reads the example from the source tree, so a change to the example file changes what this test
  // exercises.
  std::ifstream in(std::filesystem::path(QUEN_SOURCE_DIR) / "examples" / "providers" / file);
  std::stringstream text;
  text << in.rdbuf();
  Json config = Json::parse(text.str());
  // Only the first profile is retargeted. The model, the credential and everything else stay as
  // the example has them.
  auto& profile = config["profiles"][0];
  std::string endpoint = profile["endpoint"].get<std::string>();
  std::string path = endpoint.substr(endpoint.find('/', endpoint.find("://") + 3));
  // The example's own path is kept, so the request-path checks below test the path the example
  // configures.
  profile["endpoint"] = "http://127.0.0.1:" + std::to_string(server.port()) + path;
  auto written = dir / "providers.json";
  std::ofstream(written) << to_json_text(config);
  return written;
}

// Gives one entry per element, with an empty string where the member is missing. A call without an
// id therefore shows up as "" and fails the non-empty check.
std::vector<std::string> ids_in(const Json& array, const char* member) {
  std::vector<std::string> ids;
  for (const auto& item : array) ids.push_back(item.value(member, std::string()));
  return ids;
}

class DocumentModelServices : public testing::TestWithParam<ServiceCase> {};

TEST_P(DocumentModelServices, TheModelsPlanIsPerformed) {
  const auto& c = GetParam();
  std::vector<ScriptedReply> script;
  for (const auto& body : c.replies) script.push_back(ScriptedReply::raw_body(body));
  auto started = ScriptedModelServer::start(c.dialect, std::move(script), /*keep_alive=*/true);
  ASSERT_TRUE(started);
  auto& server = *started;

  TempDir dir;
  DocumentRoom room;
  // No keyword reads this as a table; only the model's plan can.
  room.host_markdown("First paragraph.\n\nSecond paragraph.\n",
                     {"--say", "Claude: lay out a grid for our numbers"});
  // This variable is how the agent finds the rewritten provider file.
  std::map<std::string, std::string> env = {
      {"QUEN_PROVIDER_CONFIG", write_example(dir, c.file, *server).string()}};
  // Only cases that name a key variable get a key, so the keyless cases show that no authorization
  // header is invented.
  if (c.key_variable) env[*c.key_variable] = kKey;
  // The test waits for the process to exit, so the agent must finish after its one instruction.
  auto agent = e2e::start_agent(room.broker(), room.room(), {"--pace-ms", "0", "--once"}, env);
  auto status = agent->wait_for_exit(90s);
  ASSERT_TRUE(status) << "the agent is still running\n" << agent->stderr_text();
  ASSERT_EQ(*status, 0) << agent->stderr_text();

  // The start-up line people check their set-up with.
  EXPECT_EQ(agent->count_in_stderr("a model chooses from the app's exported actions live=true"), 1u)
      << agent->stderr_text();

  auto view = room.read_host();
  // Four empty cells is the 2×2 table the operation inserts. Any other count means the plan was
  // not performed as named.
  size_t empty_cells = 0;
  for (const auto& block : view.body)
    if (block.kind == qdoc::kCell && block.text.empty()) ++empty_cells;
  EXPECT_EQ(empty_cells, 4u) << view.markdown;
  EXPECT_FALSE(view.contains_text("Claude")) << view.markdown;
  ASSERT_EQ(view.runs.size(), 1u) << view.markdown;
  // The recorded decision is a model name, a colon, and the plan's why.
  EXPECT_EQ(view.runs.front().decision, "claude-opus-5: a grid of numbers is a table");
  EXPECT_EQ(agent->count_in_stderr("decided_by=model"), 1u) << agent->stderr_text();

  // Every request went where the dialect's services take it, with the key only where it
  // belongs, and each turn's results answered that turn's calls by id.
  const auto requests = server->requests();
  // Exactly one request per scripted reply. An extra request or a missing one means the agent
  // asked again or stopped early.
  ASSERT_EQ(requests.size(), c.replies.size());
  for (size_t turn = 0; turn < requests.size(); ++turn) {
    const auto& request = requests[turn];
    const Json body = request.json();
    if (c.dialect == WireDialect::Messages) {
      EXPECT_EQ(request.path, "/v1/messages");
      EXPECT_EQ(request.header("x-api-key"), kKey);
      EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
      EXPECT_EQ(body["tool_choice"], (Json{{"type", "any"}}));
      // The first request has no earlier calls to answer.
      if (turn == 0) continue;
      const Json& messages = body["messages"];
      // One opening message, then one pair per earlier turn: the assistant's calls and the
      // results. At turn 2 that makes five messages.
      ASSERT_EQ(messages.size(), 1 + 2 * turn);
      // Each odd index is an assistant turn, and the message after it must answer its calls with
      // the same ids in the same order.
      for (size_t i = 1; i < messages.size(); i += 2) {
        std::vector<std::string> calls;
        for (const auto& block : messages[i]["content"])
          if (block["type"] == "tool_use") calls.push_back(block["id"].get<std::string>());
        EXPECT_EQ(ids_in(messages[i + 1]["content"], "tool_use_id"), calls);
      }
    } else {
      EXPECT_EQ(request.path, "/v1/chat/completions");
      // The messages dialect's version header must not leak into chat-completions requests.
      EXPECT_FALSE(request.header("anthropic-version"));
      if (c.key_variable) {
        EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + kKey);
      } else {
        EXPECT_FALSE(request.header("authorization"));
      }
      // "required" makes the service call a tool on every turn.
      EXPECT_EQ(body["tool_choice"], "required");
      const Json& messages = body["messages"];
      std::vector<std::string> called;
      std::vector<std::string> answered;
      // The whole conversation is scanned on each turn, so every call made so far must be
      // answered, in order.
      for (const auto& message : messages) {
        if (message["role"] == "assistant") {
          for (const auto& id : ids_in(message["tool_calls"], "id")) called.push_back(id);
        } else if (message["role"] == "tool") {
          answered.push_back(message["tool_call_id"].get<std::string>());
        }
      }
      EXPECT_EQ(answered, called);
      // Stand-ins for left-out ids never repeat within the conversation.
      auto unique = called;
      // After sorting, std::unique returns end only when no two ids are equal, so a repeated
      // generated id fails here.
      std::sort(unique.begin(), unique.end());
      EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
      for (const auto& id : called) EXPECT_FALSE(id.empty());
    }
  }
  // The key must not appear anywhere in the agent's log, whichever dialect carried it.
  EXPECT_EQ(agent->stderr_text().find(kKey), std::string::npos);
}

// Each case runs as its own test, named after the case's name.
INSTANTIATE_TEST_SUITE_P(Examples, DocumentModelServices,
                         testing::Values(hosted_messages(), hosted_chat_completions(), llama_cpp(),
                                         vllm(), ollama()),
                         [](const testing::TestParamInfo<ServiceCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace quen::e2e::document
