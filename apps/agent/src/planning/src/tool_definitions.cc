#include "quen/agent/planning/catalogue_tools.h"

#include <fmt/format.h>

namespace quen::agent {
namespace {

Json object_schema(Json properties) {
  return Json{{"type", "object"}, {"properties", std::move(properties)}};
}

Json closed(Json schema) {
  schema["additionalProperties"] = false;
  return schema;
}

Json string_property(std::string_view description) {
  return Json{{"type", "string"}, {"description", description}};
}

Json tool(std::string_view name, std::string_view description, Json input_schema) {
  return Json{
      {"name", name}, {"description", description}, {"input_schema", std::move(input_schema)}};
}

Json list_applications_tool() {
  return tool("list_applications",
              "Every application in this room. Says which are open and which are not, and how "
              "many operations each is exporting right now. An application exporting nothing has "
              "nothing open in it yet — opening it onto something is an ordinary step, and what "
              "it does is put that application's own operations on the list. Call this first "
              "when the request might involve an application you have not seen.",
              closed(object_schema(Json::object())));
}

Json list_operations_tool() {
  Json properties = Json::object();
  properties["application"] =
      string_property("One application's namespace, as `list_applications` gives it.");
  properties["resource"] =
      string_property("One resource id, for everything that may be done to that one thing.");
  properties["kind"] = string_property(
      "A resource kind, for everything that may be done to that kind of thing in any "
      "application.");
  properties["search"] =
      string_property("Words to match against the applications' own labels and descriptions.");
  return tool("list_operations",
              "What can be done in this room, right now. Every filter is optional and they "
              "combine; with none of them you get everything, capped. Use `kind` to ask what may "
              "be done to a kind of thing in any application at all (`files.entry`, "
              "`word_processor.section`), `resource` for one named thing, `application` for one "
              "application, and `search` to match the applications' own words. The ids that come "
              "back are the only ones `plan` will accept.",
              closed(object_schema(std::move(properties))));
}

Json describe_operation_tool() {
  Json schema = object_schema(
      Json{{"operation", string_property("The id of an operation a listing returned.")}});
  schema["required"] = Json::array({"operation"});
  return tool("describe_operation",
              "One operation in full: what the application says it does, what it does it to, "
              "whether performing it needs an argument, and — when it does — the application's "
              "own prompt for that argument and its own example of one. Also what the publishing "
              "resource says about itself, which is where an application states a fact it has no "
              "operation to hang on. Call this before planning any operation that takes an "
              "argument — the example and the facts are what make the value computable rather "
              "than guessed.",
              closed(std::move(schema)));
}

Json plan_tool(const ListedOperations& listed, size_t max_steps) {
  Json operation{
      {"type", "string"},
      {"enum", Json(listed)},
      {"description",
       "The operation to perform, or \"none\" for a step whose operation cannot be named yet "
       "because the application that would export it is not open — that step is asked again "
       "after the open, against what that application then publishes."}};
  Json arguments{
      {"type", "object"},
      {"description",
       "The complete JSON argument object described by `describe_operation`, keyed by the "
       "application's parameter names. Use {} for a nullary operation. Values retain their "
       "declared JSON types; never stringify numbers, booleans, arrays, objects or null. When "
       "the descriptor's confirmation policy is Confirm, also include `confirm: true`; for "
       "Phrase include `confirmation_phrase` with the exact phrase. Those two names are "
       "invocation metadata, not app parameters."}};
  Json item =
      object_schema(Json{{"operation", std::move(operation)}, {"arguments", std::move(arguments)}});
  item["required"] = Json::array({"operation", "arguments"});

  Json properties = Json::object();
  properties["steps"] = Json{{"type", "array"}, {"items", closed(std::move(item))}};
  properties["why"] = string_property("One short clause.");
  properties["then"] = Json{
      {"anyOf", Json::array({Json{{"type", "string"}}, Json{{"type", "null"}}})},
      {"description",
       "What the request still asks for that nothing you were shown can express yet, in the "
       "request's own words — the rest of the sentence, after the steps you named. Use it when "
       "opening an application is what would put the needed operation on the list, since that "
       "operation cannot be named until it is open. Null when the steps you named already do all "
       "of it."}};
  Json schema = object_schema(std::move(properties));
  schema["required"] = Json::array({"steps", "why", "then"});

  return tool("plan",
              fmt::format("The answer. The operations to perform, in the order the request asks "
                          "for them — one for a request that asks for one thing, which is most of "
                          "them, and at most {}. Call this exactly once, when you know what to "
                          "do. Every `operation` must be an id a listing actually returned; "
                          "nothing else can be named here.",
                          max_steps),
              closed(std::move(schema)));
}

}  // namespace

Json tool_definitions(const ListedOperations& listed, size_t max_steps) {
  return Json::array({list_applications_tool(), list_operations_tool(), describe_operation_tool(),
                      plan_tool(listed, max_steps)});
}

}  // namespace quen::agent
