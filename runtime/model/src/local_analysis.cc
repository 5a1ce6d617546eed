#include "quen/model/local_analysis.h"

#include <charconv>
#include <string_view>

#include "endpoint_url.h"
#include "quen/base/ascii.h"
#include "quen/base/unicode.h"

namespace quen::model {
namespace {

bool is_loopback_ipv4(std::string_view host) {
  int octets = 0;
  int first = -1;
  while (true) {
    auto dot = host.find('.');
    auto part = host.substr(0, dot);
    int value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || value < 0 ||
        value > 255) {
      return false;
    }
    if (octets == 0) first = value;
    ++octets;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return octets == 4 && first == 127;
}

bool is_local_host(const std::string& host) {
  auto lower = ascii_lower(host);
  return lower == "localhost" || lower == "::1" || is_loopback_ipv4(lower);
}

bool is_verified_digest(const ModelDescriptor& model) {
  if (!model.verified || !model.digest) return false;
  auto digest = unicode::trim(*model.digest);
  if (digest.size() != 40 && digest.size() != 64) return false;
  for (char c : digest) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

bool local_image_analysis_ready(const ProviderProfile& profile) {
  if (!profile.local_analysis || profile.analysis_mode != kLocalAnalysisMode) return false;
  if (profile.discovery_negotiated) return false;
  auto url = parse_endpoint_url(profile.endpoint);
  if (!url || (url->scheme != "http" && url->scheme != "https")) return false;
  if (url->has_user || url->has_password || !is_local_host(url->host)) return false;
  const ModelDescriptor* model = profile.selected_descriptor();
  return model != nullptr && is_verified_digest(*model);
}

bool local_image_analysis_ready(const std::optional<ProviderConfig>& config) {
  if (!config) return false;
  const ProviderProfile* profile = config->active_profile();
  return profile != nullptr && local_image_analysis_ready(*profile);
}

}  // namespace quen::model
