#include "quen/agent/tasks/envelope.h"

#include "quen/actions/context.h"
#include "quen/base/unicode.h"

namespace quen::agent {
namespace {

bool valid_text(const std::string& text, size_t max_bytes) {
  return !unicode::trim(text).empty() && text.size() <= max_bytes;
}

// The task's own context must name it: a "task" group with its id and title, for its title.
bool binds_task(const actions::ActionContext& context, const collab::TaskEnvelope& envelope) {
  return context.group && context.group->id == envelope.id &&
         context.group->label == envelope.title && context.group->kind == "task" &&
         context.purpose == envelope.title;
}

}  // namespace

std::optional<std::string> envelope_problem(const collab::TaskEnvelope& envelope) {
  if (envelope.version != 1 || envelope.run_id == 0) {
    return "The task envelope has an unsupported version or empty run id";
  }
  if (!valid_text(envelope.id, kMaxTaskIdBytes) ||
      !valid_text(envelope.title, kMaxTaskTitleBytes) || envelope.lease.empty() ||
      envelope.lease.size() > kMaxLeaseBytes) {
    return "The task envelope has an invalid id, title, or lease";
  }
  auto context = actions::ActionContext::parse(envelope.action_context_json);
  if (!context) return "The task has an invalid action context";
  if (!binds_task(*context, envelope)) {
    return "The task action context does not bind this task title and id";
  }
  return std::nullopt;
}

}  // namespace quen::agent
