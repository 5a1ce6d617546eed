#include "quen/wp/hyperlink.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

#include "quen/base/ascii.h"
#include "quen/base/unicode.h"

namespace quen::wp {
namespace {

constexpr size_t kMaxTargetChars = 2048;
constexpr size_t kMaxBookmarkBytes = 128;

bool is_bookmark_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool bookmark_allowed(std::string_view name) {
  if (name.empty() || name.size() > kMaxBookmarkBytes) return false;
  for (char c : name) {
    if (!is_bookmark_char(c)) return false;
  }
  return true;
}

// The scheme of an absolute URL (RFC 3986: a letter, then letters, digits, '+', '-', '.',
// then ':'), lower-cased; none when the text does not start with one.
std::optional<std::string> scheme_of(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(i > 0 && other)) return std::nullopt;
    scheme += ascii_lower(c);
  }
  return scheme;
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Whether libcurl has the part (it answers "no such part" with a distinct code).
bool has_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  CURLUcode code = curl_url_get(url, part, &value, 0);
  curl_free(value);
  return code == CURLUE_OK;
}

std::optional<std::string> get_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK) return std::nullopt;
  std::string text(value);
  curl_free(value);
  return text;
}

bool https_allowed(const std::string& target) {
  UrlHandle url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, target.c_str(), 0) != CURLUE_OK) {
    return false;
  }
  auto scheme = get_part(url.get(), CURLUPART_SCHEME);
  auto host = get_part(url.get(), CURLUPART_HOST);
  if (scheme != "https" || !host || host->empty()) return false;
  // An empty user name ("https://:pw@host") still carries user information.
  return !has_part(url.get(), CURLUPART_USER) && !has_part(url.get(), CURLUPART_PASSWORD);
}

// The path of a mailto URL. libcurl's URL API only takes URLs with an authority
// ("scheme://"), and a mail address has none, so the path is split off as RFC 3986 does: it
// runs from after "mailto:" to the first '?' or '#'. White space and control characters are
// not part of any URL.
std::optional<std::string> mailto_path(std::string_view target) {
  for (char c : target) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  }
  std::string_view rest = target.substr(target.find(':') + 1);
  if (rest.starts_with("//")) {
    // With an authority libcurl parses it; its path is what follows the host.
    UrlHandle url(curl_url());
    std::string text(target);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
                    CURLUE_OK) {
      return std::nullopt;
    }
    return get_part(url.get(), CURLUPART_PATH);
  }
  size_t end = rest.find_first_of("?#");
  return std::string(rest.substr(0, end));
}

bool mailto_allowed(std::string_view target) {
  auto path = mailto_path(target);
  if (!path) return false;
  size_t at = path->find('@');
  return at != std::string::npos && at != 0 && at + 1 != path->size();
}

}  // namespace

bool hyperlink_target_allowed(std::string_view target) {
  if (target.empty() || unicode::trim(target) != target ||
      unicode::scalar_count(target) > kMaxTargetChars) {
    return false;
  }
  if (target.front() == '#') return bookmark_allowed(target.substr(1));
  auto scheme = scheme_of(target);
  if (!scheme) return false;
  if (*scheme == "https") return https_allowed(std::string(target));
  if (*scheme == "mailto") return mailto_allowed(target);
  return false;
}

}  // namespace quen::wp
