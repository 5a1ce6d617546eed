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

}  // namespace quen::agent
