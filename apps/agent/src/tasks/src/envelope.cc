#include "quen/agent/tasks/envelope.h"

#include "quen/actions/context.h"
#include "quen/base/unicode.h"

namespace quen::agent {
namespace {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool well_formed_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      const unsigned char min = k == 1 ? low : 0x80;
      const unsigned char max = k == 1 ? high : 0xBF;
      if (next < min || next > max) return false;
    }
    i += length;
  }
  return true;
}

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
  // Everything the run writes (reports, action arguments, the activity shown to the room)
  // carries these texts, so they must be text before anything else reads them.
  if (!well_formed_utf8(envelope.id) || !well_formed_utf8(envelope.title) ||
      !well_formed_utf8(envelope.lease) || !well_formed_utf8(envelope.action_context_json)) {
    return "The task envelope has an id, title, lease or action context that is not valid UTF-8";
  }
  auto context = actions::ActionContext::parse(envelope.action_context_json);
  if (!context) return "The task has an invalid action context";
  if (!binds_task(*context, envelope)) {
    return "The task action context does not bind this task title and id";
  }
  return std::nullopt;
}

}  // namespace quen::agent
