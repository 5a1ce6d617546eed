#pragma once

#include <string>
#include <string_view>

#include "quen/base/error.h"

namespace quen::model {

// The parts of an endpoint URL the model code cares about, from libcurl's URL parser.
struct EndpointUrl {
  std::string scheme;  // lower case
  std::string host;    // without brackets for IPv6
  bool has_user = false;
  bool has_password = false;
  bool has_query = false;  // "?…" — a base URL has none, and keys hide there
  bool has_fragment = false;
};

Result<EndpointUrl> parse_endpoint_url(std::string_view text);

// The URL a request goes to: the endpoint with `path` appended after exactly one slash.
std::string join_endpoint(std::string_view endpoint, std::string_view path);

}  // namespace quen::model
