#pragma once

#include <optional>

#include "quen/model/provider_config.h"

namespace quen::model {

// Whether a verified local image-analysis model is ready: the active profile is marked as an
// on-device analysis provider and does not do tool discovery, its endpoint is a plain http(s)
// URL on this machine (localhost, 127.x.x.x or ::1) without a user name or password, its
// selected model is among its models, and that model is verified and carries a digest of 40 or
// 64 lower-case hexadecimal characters (surrounding white space ignored).
bool local_image_analysis_ready(const std::optional<ProviderConfig>& config);
bool local_image_analysis_ready(const ProviderProfile& profile);

}  // namespace quen::model
