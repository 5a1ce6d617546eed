#include "quen/model/chat_completions.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

namespace quen::model {
namespace {

// A tool result's content may be a plain text or an array of text blocks.
std::string result_text(const Json& content) {
  if (content.is_string()) return content.get<std::string>();
  if (content.is_array()) {
    std::string joined;
    for (const auto& block : content) {
      if (block.is_object() && block.value("type", "") == "text" && block.contains("text") &&
          block["text"].is_string()) {
        if (!joined.empty()) joined += "\n";
        joined += block["text"].get<std::string>();
      }
    }
    return joined;
  }
  if (content.is_null()) return "";
  return to_json_text(content);
}

bool is_block(const Json& block, std::string_view type) {
  return block.is_object() && block.contains("type") && block["type"].is_string() &&
         block["type"].get<std::string>() == type;
}

void append_user(Json& out, const Json& content) {
  if (!content.is_array()) {
    out.push_back(Json{{"role", "user"}, {"content", content}});
    return;
  }
  std::string text;
  for (const auto& block : content) {
    if (is_block(block, "tool_result")) {
      out.push_back(Json{{"role", "tool"},
                         {"tool_call_id", block.value("tool_use_id", Json(""))},
                         {"content", result_text(block.value("content", Json()))}});
    } else if (is_block(block, "text")) {
      if (!text.empty()) text += "\n";
      text += result_text(Json::array({block}));
    }
  }
  if (!text.empty()) out.push_back(Json{{"role", "user"}, {"content", text}});
}

void append_assistant(Json& out, const Json& content) {
  if (!content.is_array()) {
    out.push_back(Json{{"role", "assistant"}, {"content", content}});
    return;
  }
  std::string text;
  Json calls = Json::array();
  for (const auto& block : content) {
    if (is_block(block, "text")) {
      if (!text.empty()) text += "\n";
      text += result_text(Json::array({block}));
    } else if (is_block(block, "tool_use")) {
      const Json input = block.value("input", Json());
      calls.push_back(
          Json{{"id", block.value("id", Json(""))},
               {"type", "function"},
               {"function",
                Json{{"name", block.value("name", Json(""))},
                     {"arguments", to_json_text(input.is_null() ? Json::object() : input)}}}});
    }
  }
  Json message{{"role", "assistant"}, {"content", text.empty() ? Json() : Json(text)}};
  if (!calls.empty()) message["tool_calls"] = std::move(calls);
  out.push_back(std::move(message));
}

Json stop_reason_of(const Json& choice, const Json& message) {
  if (message.is_object() && message.contains("refusal") && message["refusal"].is_string() &&
      !message["refusal"].get<std::string>().empty()) {
    return "refusal";
  }
  auto reason = choice.find("finish_reason");
  if (reason == choice.end() || !reason->is_string()) return Json();
  auto text = reason->get<std::string>();
  if (text == "tool_calls" || text == "function_call") return "tool_use";
  if (text == "stop") return "end_turn";
  if (text == "length") return "max_tokens";
  if (text == "content_filter") return "refusal";
  return text;
}

// Arguments arrive as JSON text; a service that already sent an object is taken at its word,
// one that encoded the JSON text twice is read through both layers, and text that is not JSON
// is handed on as the string it is, for the plan reader to refuse.
Json arguments_of(const Json& function) {
  auto arguments = function.find("arguments");
  if (arguments == function.end() || arguments->is_null()) return Json();
  if (!arguments->is_string()) return *arguments;
  auto text = arguments->get<std::string>();
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return Json::object();
  auto parsed = parse_json(text);
  if (!parsed) return Json(text);
  if (parsed->is_string()) {
    auto inner = parse_json(parsed->get<std::string>());
    if (inner && inner->is_object()) return *inner;
  }
  return *parsed;
}

// The messages dialect's tool choice in the chat-completions form.
Json tool_choice_of(const Json& choice) {
  if (!choice.is_object()) return choice;
  auto type = choice.value("type", std::string());
  if (type == "any") return "required";
  if (type == "tool" && choice.contains("name")) {
    return Json{{"type", "function"}, {"function", Json{{"name", choice["name"]}}}};
  }
  return type.empty() ? Json(choice) : Json(type);  // "auto" and "none" are spelled alike
}

const char* token_limit_name(TokenLimitField field) {
  return field == TokenLimitField::MaxCompletionTokens ? "max_completion_tokens" : "max_tokens";
}

}  // namespace

Json to_chat_completions_request(const Json& request, std::string_view model_id,
                                 TokenLimitField token_limit) {
  Json out;
  out["model"] = std::string(model_id);
  if (request.contains("max_tokens")) out[token_limit_name(token_limit)] = request["max_tokens"];
  Json messages = Json::array();
  if (request.contains("system") && request["system"].is_string()) {
    messages.push_back(Json{{"role", "system"}, {"content", request["system"]}});
  }
  if (request.contains("messages") && request["messages"].is_array()) {
    for (const auto& message : request["messages"]) {
      if (!message.is_object()) continue;
      auto role = message.value("role", std::string());
      const Json content = message.value("content", Json());
      if (role == "assistant") {
        append_assistant(messages, content);
      } else {
        append_user(messages, content);
      }
    }
  }
  out["messages"] = std::move(messages);
  if (request.contains("tools") && request["tools"].is_array()) {
    Json tools = Json::array();
    for (const auto& tool : request["tools"]) {
      if (!tool.is_object()) continue;
      tools.push_back(Json{{"type", "function"},
                           {"function", Json{{"name", tool.value("name", Json(""))},
                                             {"description", tool.value("description", Json(""))},
                                             {"parameters", tool.value("input_schema", Json())}}}});
    }
    out["tools"] = std::move(tools);
  }
  if (request.contains("tool_choice")) out["tool_choice"] = tool_choice_of(request["tool_choice"]);
  return out;
}

size_t tool_calls_made(const Json& request) {
  size_t count = 0;
  if (!request.is_object() || !request.contains("messages") || !request["messages"].is_array()) {
    return 0;
  }
  for (const auto& message : request["messages"]) {
    if (!message.is_object() || message.value("role", std::string()) != "assistant") continue;
    const Json content = message.value("content", Json());
    if (!content.is_array()) continue;
    for (const auto& block : content) {
      if (is_block(block, "tool_use")) ++count;
    }
  }
  return count;
}

Json from_chat_completions_response(const Json& response, size_t calls_before) {
  Json out = Json::object();
  if (!response.is_object() || !response.contains("choices") || !response["choices"].is_array() ||
      response["choices"].empty() || !response["choices"][0].is_object()) {
    out["stop_reason"] = Json();
    return out;
  }
  const Json& choice = response["choices"][0];
  const Json message = choice.value("message", Json());
  out["stop_reason"] = stop_reason_of(choice, message);
  Json content = Json::array();
  if (message.is_object()) {
    const Json text = message.value("content", Json());
    if (text.is_string() && !text.get<std::string>().empty()) {
      content.push_back(Json{{"type", "text"}, {"text", text}});
    } else if (text.is_array()) {
      auto joined = result_text(text);
      if (!joined.empty()) content.push_back(Json{{"type", "text"}, {"text", joined}});
    }
    if (message.contains("tool_calls") && message["tool_calls"].is_array()) {
      size_t index = calls_before;
      for (const auto& call : message["tool_calls"]) {
        if (!call.is_object()) continue;
        ++index;
        const Json function = call.value("function", Json::object());
        Json block{{"type", "tool_use"}};
        // Some local servers leave the id out; the dialect does not need one to pair a result
        // with its call, so a stand-in keeps the conversation going.
        auto id = call.find("id");
        if (id != call.end() && id->is_string() && !id->get<std::string>().empty()) {
          block["id"] = *id;
        } else {
          block["id"] = fmt::format("call_{}", index);
        }
        if (function.is_object() && function.contains("name")) block["name"] = function["name"];
        block["input"] = function.is_object() ? arguments_of(function) : Json();
        content.push_back(std::move(block));
      }
    }
  }
  // Several servers say "stop" beside the tool calls they made; the calls are what counts.
  const bool made_calls = std::any_of(content.begin(), content.end(), [](const Json& block) {
    return is_block(block, "tool_use");
  });
  if (made_calls && out["stop_reason"] == "end_turn") out["stop_reason"] = "tool_use";
  out["content"] = std::move(content);
  return out;
}

}  // namespace quen::model
