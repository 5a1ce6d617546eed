#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "quen/base/clock.h"
#include "quen/base/json.h"
#include "quen/model/client_error.h"
#include "quen/model/provider_profile.h"

// The model gateway: the one place that talks to a model service over HTTP(S).
namespace quen::model::gateway {

// How requests that a busy service turns away (429, 503, 529) are made again. Every wait comes
// out of the time the caller gave, never on top of it.
struct RetryPolicy {
  // Wait before the second attempt; doubled for each further one, up to `max_backoff`.
  Duration first_backoff = std::chrono::milliseconds(250);
  Duration max_backoff = std::chrono::seconds(2);
  // An attempt is not started with less than this left; the busy answer is reported instead.
  Duration least_attempt = std::chrono::milliseconds(100);
  // The clock the time left is read on and the waits between attempts sleep on; none: the
  // system's. A manual clock lets the waits pass without sleeping.
  Clock* clock = nullptr;
};

// The messages dialect's services want the API version they are spoken to in, as a dated
// header on every request. A profile may name another version in its `headers`.
inline constexpr const char* kMessagesVersionHeader = "anthropic-version";
inline constexpr const char* kMessagesVersion = "2023-06-01";

// Whether the profile's model can be asked now, without touching the network: its endpoint is
// an http(s) URL, its selected model is among its models, and its key (if it names one) can be
// read.
bool available(const ProviderProfile& profile);

// Posts one messages-shaped request to the profile's service and returns the messages-shaped
// response body as text. The key goes in the profile's key header (the dialect's own when it
// names none), the messages dialect gets its version header, and a request with tools asks for
// a tool call unless the profile switches that off. In the chat-completions dialect the request
// and response are translated on the way. A busy service (429, 503, 529) is asked again after a
// backoff, but not one whose 429 says its quota is used up. Nothing here takes longer than
// `remaining`, retries included.
std::expected<std::string, ClientError> plan(const ProviderProfile& profile,
                                             std::string_view model_id, const Json& request,
                                             Duration remaining, const RetryPolicy& retry = {});

// The path appended to the endpoint for each dialect.
std::string_view request_path(WireDialect dialect);

}  // namespace quen::model::gateway
