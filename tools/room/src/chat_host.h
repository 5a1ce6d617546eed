#pragma once

#include <atomic>

#include "host_options.h"
#include "quen/base/error.h"

namespace quen::room {

inline constexpr std::string_view kChatApp = "so.quen.chat";

// Hosts a chat document (--app so.quen.chat): --load takes a saved document or a ".json" room
// description, --say and standard input post as --person ("#channel text"), --print shows the
// conversation on every change, --until-present waits for a message holding the text.
Status run_chat_host(const HostOptions& options, const std::atomic<bool>& stop_requested);

}  // namespace quen::room
