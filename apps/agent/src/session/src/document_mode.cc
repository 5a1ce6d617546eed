#include "quen/agent/document_mode.h"

namespace quen::agent {

Status run_document_mode(AgentSession&) { return fail("document mode is not available yet"); }

}  // namespace quen::agent
