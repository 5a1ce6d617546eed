#pragma once

#include <optional>
#include <string>

#include "quen/collab/messages.h"

namespace quen::agent {

// Limits of a task envelope, in bytes.
inline constexpr size_t kMaxTaskIdBytes = 256;
inline constexpr size_t kMaxTaskTitleBytes = 4096;
inline constexpr size_t kMaxLeaseBytes = 128;

// What is wrong with an envelope, as the text sent back with the failed run; none when the run
// may begin. Checks run in a fixed order and the first failure wins, so a wrong version is
// reported even when everything else is wrong too.
std::optional<std::string> envelope_problem(const collab::TaskEnvelope& envelope);

}  // namespace quen::agent
