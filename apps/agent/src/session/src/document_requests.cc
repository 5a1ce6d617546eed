// Asking the room for the document and folding document traffic into the session.
#include "quen/agent/agent_session.h"

namespace quen::agent {
namespace {

constexpr Duration kDocumentReRequest = std::chrono::milliseconds(750);

}  // namespace

void AgentSession::request_document() {
  // A failed send shows up as an error event of the pump; nothing to report here.
  (void)manager_->send(collab::DocumentRequest{});
}

void AgentSession::re_request_document_if_due() {
  if (has_primary_document()) return;
  const Instant now = clock_.now();
  if (now - last_document_request_ < kDocumentReRequest) return;
  request_document();
  last_document_request_ = now;
  log_.debug("asked the room for the document again");
}

Result<bool> AgentSession::apply_document_event(const collab::CollabEvent& event) {
  auto mutation = event.document_mutation();
  if (!mutation) return std::unexpected(std::move(mutation.error()));
  if (!*mutation) return fail("document event lost its mutation");
  return documents_->apply(*this, *event.sender_route(), **mutation);
}

}  // namespace quen::agent
