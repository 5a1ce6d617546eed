#pragma once

#include <atomic>

#include "host_options.h"
#include "quen/base/error.h"

namespace quen::room {

// Runs the host until a stop is requested or an exit condition of the options holds; saves the
// document at the end when asked.
Status run_host(const HostOptions& options, const std::atomic<bool>& stop_requested);

}  // namespace quen::room
