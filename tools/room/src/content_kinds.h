#pragma once

// The contents a room host can keep, one per hosted application.

#include <memory>

#include "hosted_content.h"

namespace quen::room {

// A word-processor document: from --markdown, from --load, or empty.
Result<std::unique_ptr<HostedContent>> writer_content(const HostOptions& options);
// A photo library: from --load (saved or a ".json" description), or empty.
Result<std::unique_ptr<HostedContent>> photos_content(const HostOptions& options);
// A chat document: from --load (saved or a ".json" description).
Result<std::unique_ptr<HostedContent>> chat_content(const HostOptions& options);

}  // namespace quen::room
