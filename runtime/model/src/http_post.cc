#include "http_post.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "quen/base/ascii.h"

namespace quen::model {
namespace {

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
  std::string body;
  bool too_large = false;
  std::optional<Duration> retry_after;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  if (transfer->body.size() + bytes > kMaxResponseBytes) {
    transfer->too_large = true;
    return 0;  // aborts the transfer with a write error
  }
  transfer->body.append(data, bytes);
  return bytes;
}

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  constexpr std::string_view kName = "retry-after:";
  if (line.size() > kName.size()) {
    if (starts_with_ascii_insensitive(line, kName)) {
      auto value = trim_ascii(line.substr(kName.size()));
      double seconds = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      // Only the delay-seconds form is used; an HTTP date is ignored and the backoff decides.
      if (error == std::errc() && end == value.data() + value.size() && seconds >= 0 &&
          seconds < 86400) {
        transfer->retry_after =
            std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
      }
    }
  }
  return size * count;
}

}  // namespace

std::expected<HttpResponse, ClientError> http_post(const std::string& url,
                                                   const std::vector<std::string>& headers,
                                                   const std::string& body, Duration timeout,
                                                   bool direct) {
  using Kind = ClientError::Kind;
  // Whole milliseconds, rounded down, so the transfer never outlasts what it was given.
  const auto budget = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
  if (budget.count() < 1) return std::unexpected(ClientError{Kind::TimedOut, {}, "0 ms"});
  global_init_once();
  // One handle per thread, reset for every request: a reset keeps the handle's open
  // connections, so the turns of one conversation skip the connect and TLS handshake.
  thread_local std::unique_ptr<CURL, EasyDeleter> easy;
  if (!easy) easy.reset(curl_easy_init());
  if (!easy) return std::unexpected(ClientError{Kind::Transport, {}, "cannot start libcurl"});
  curl_easy_reset(easy.get());

  std::unique_ptr<curl_slist, ListDeleter> list;
  auto append = [&](const std::string& header) {
    curl_slist* grown = curl_slist_append(list.get(), header.c_str());
    if (grown != nullptr) {
      (void)list.release();
      list.reset(grown);
    }
  };
  append("content-type: application/json");
  append("accept: application/json");
  append("Expect:");  // no 100-continue round trip: it would cost up to a second of the budget
  for (const auto& header : headers) append(header);

  Transfer transfer;
  char error_text[CURL_ERROR_SIZE] = {0};
  const long budget_ms = static_cast<long>(budget.count());
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, budget_ms);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, budget_ms);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (direct) curl_easy_setopt(h, CURLOPT_PROXY, "");

  // The handle outlives this call: leave it no pointer into this call's locals.
  struct Detach {
    CURL* handle;
    ~Detach() {
      curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
      curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, nullptr);
      curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
      curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
    }
  } detach{h};

  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    long os_error = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_error);
    switch (code) {
      case CURLE_OPERATION_TIMEDOUT:
        return std::unexpected(ClientError{Kind::TimedOut, {}, fmt::format("{} ms", budget_ms)});
      case CURLE_COULDNT_CONNECT:
        if (os_error == ECONNREFUSED) {
          return std::unexpected(ClientError{Kind::ConnectionRefused, {}, url});
        }
        return std::unexpected(ClientError{Kind::Unreachable, {}, detail});
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
        return std::unexpected(ClientError{Kind::Unreachable, {}, detail});
      case CURLE_URL_MALFORMAT:
        return std::unexpected(ClientError{Kind::InvalidEndpoint, {}, detail});
      case CURLE_WRITE_ERROR:
        if (transfer.too_large) {
          return std::unexpected(ClientError{
              Kind::TooLarge, {}, fmt::format("more than {} bytes", kMaxResponseBytes)});
        }
        [[fallthrough]];
      default:
        return std::unexpected(ClientError{Kind::Transport, {}, detail});
    }
  }
  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(transfer.body);
  response.retry_after = transfer.retry_after;
  return response;
}

}  // namespace quen::model
