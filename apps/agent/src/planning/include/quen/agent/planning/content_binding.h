#pragma once

#include <expected>
#include <string>

#include "quen/actions/door.h"
#include "quen/base/json.h"

namespace quen::agent {

// The arguments to invoke a step with: unchanged for a step that takes words; for a step that
// consumes produced content, `value` set to the content hash the previous step produced.
std::expected<Json, std::string> bind_produced_content(bool consumes_content, Json arguments,
                                                       const actions::Outcome* previous);

// What a provider's completion output left behind: a produced content resource id
// ("quen.content:{hash}"), or an object with `produced` (resource ids) and `content_hash`;
// anything else produced nothing. Document mode and task runs read a brokered step alike.
actions::Outcome outcome_from_output(const std::string& output);

}  // namespace quen::agent
