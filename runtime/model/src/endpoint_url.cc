#include "endpoint_url.h"

#include <memory>
#include <optional>

#include <curl/curl.h>

#include "quen/base/ascii.h"

namespace quen::model {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, CurlTextDeleter> owned(raw);
  return std::string(raw);
}

}  // namespace

Result<EndpointUrl> parse_endpoint_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return fail("out of memory parsing a URL");
  std::string owned(text);
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) {
    return fail("not a URL");
  }
  EndpointUrl parts;
  parts.scheme = ascii_lower(url_part(url.get(), CURLUPART_SCHEME).value_or(""));
  parts.host = url_part(url.get(), CURLUPART_HOST).value_or("");
  if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']') {
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  }
  parts.has_user = url_part(url.get(), CURLUPART_USER).has_value();
  parts.has_password = url_part(url.get(), CURLUPART_PASSWORD).has_value();
  parts.has_query = url_part(url.get(), CURLUPART_QUERY).has_value();
  parts.has_fragment = url_part(url.get(), CURLUPART_FRAGMENT).has_value();
  return parts;
}

std::string join_endpoint(std::string_view endpoint, std::string_view path) {
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string joined(endpoint);
  joined += '/';
  joined += path;
  return joined;
}

}  // namespace quen::model
