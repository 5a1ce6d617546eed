#include "quen/actions/invocation_id.h"

namespace quen::actions {

std::optional<InvocationId> InvocationId::parse(std::string_view text) {
  auto uuid = Uuid::parse(text);
  if (!uuid) return std::nullopt;
  return InvocationId(*uuid);
}

}  // namespace quen::actions
