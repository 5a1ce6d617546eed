#pragma once

#include <memory>

#include "quen/agent/session_config.h"
#include "quen/base/error.h"

namespace quen::agent {

// The running agent: its collaboration client, its event queue and everything it keeps
// between events. Built by `connect`, ended by `release`.
class AgentSession {
 public:
  static Result<std::unique_ptr<AgentSession>> connect(const SessionConfig& config);

  // Leaves the room and closes the collaboration client.
  void release();

 private:
  AgentSession() = default;
};

}  // namespace quen::agent
