#pragma once

#include <atomic>

namespace quen {

// For the development tools that run until a person stops them: SIGINT and SIGTERM set a flag
// (without restarting interrupted calls, so a waiting poll wakes up and sees it) and SIGPIPE is
// ignored so a vanished peer is an error on write, not the end of the process.
const std::atomic<bool>& install_stop_signals();

}  // namespace quen
