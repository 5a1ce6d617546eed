#include "quen/agent/planning/content_binding.h"

#include "quen/actions/outcome.h"
#include "quen/actions/spec.h"

namespace quen::agent {

std::expected<Json, std::string> bind_produced_content(bool consumes_content, Json arguments,
                                                       const actions::Outcome* previous) {
  if (!consumes_content) return arguments;
  if (previous == nullptr) {
    return std::unexpected("a content-consuming action has no preceding action result");
  }

  std::string hash;
  if (previous->produced.size() == 1) {
    auto produced = actions::outcome::content_hash(previous->produced.front());
    if (!produced) {
      return std::unexpected("the previous action produced a resource that is not quen.content");
    }
    hash = std::move(*produced);
  } else if (previous->produced.empty()) {
    if (!previous->content_hash) {
      return std::unexpected("the previous action produced no content resource");
    }
    hash = *previous->content_hash;
  } else {
    return std::unexpected("the previous action must produce exactly one content resource");
  }

  if (!arguments.is_object()) arguments = Json::object();
  arguments[std::string(actions::kContentArgument)] = hash;
  return arguments;
}

actions::Outcome outcome_from_output(const std::string& output) {
  actions::Outcome outcome;
  if (actions::outcome::content_hash(output)) {
    outcome.produced.push_back(output);
    return outcome;
  }
  auto parsed = parse_json(output);
  if (!parsed || !parsed->is_object()) return outcome;
  if (const auto produced = parsed->find("produced");
      produced != parsed->end() && produced->is_array()) {
    for (const auto& id : *produced) {
      if (id.is_string()) outcome.produced.push_back(id.get<std::string>());
    }
  }
  if (const auto hash = parsed->find("content_hash"); hash != parsed->end() && hash->is_string()) {
    outcome.content_hash = hash->get<std::string>();
  }
  return outcome;
}

}  // namespace quen::agent
