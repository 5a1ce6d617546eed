#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quen/base/clock.h"
#include "quen/model/client_error.h"

namespace quen::model {

struct HttpResponse {
  long status = 0;
  std::string body;
  // The service's Retry-After, when it gave one in seconds.
  std::optional<Duration> retry_after;
};

// Largest response body accepted; a model's answer is far smaller.
inline constexpr size_t kMaxResponseBytes = 8 * 1024 * 1024;

// One HTTP POST of a JSON body that never takes longer than `timeout` in total, connecting
// included. No redirects are followed (a redirect would carry the key elsewhere) and only http
// and https are spoken. `direct` bypasses any proxy from the environment, for services on this
// machine.
std::expected<HttpResponse, ClientError> http_post(const std::string& url,
                                                   const std::vector<std::string>& headers,
                                                   const std::string& body, Duration timeout,
                                                   bool direct = false);

}  // namespace quen::model
