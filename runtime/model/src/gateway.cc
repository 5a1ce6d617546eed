#include "quen/model/gateway.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include "endpoint_url.h"
#include "http_post.h"
#include "quen/base/log.h"
#include "quen/base/unicode.h"
#include "quen/model/chat_completions.h"
#include "quen/model/credential.h"

#include <fmt/format.h>

namespace quen::model::gateway {
namespace {

using Kind = ClientError::Kind;

const log::Logger& logger() {
  static const log::Logger instance("quen_model::gateway");
  return instance;
}

bool is_busy(long status) { return status == 429 || status == 503 || status == 529; }

bool contains_folded(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != text.end();
}

// A 429 is usually "slow down", but some services send it for an account whose quota or
// credit is used up. That does not pass with waiting, so such an answer is not asked again.
bool means_quota_exhausted(long status, const std::string& body) {
  if (status != 429) return false;
  if (auto json = parse_json(body); json && json->is_object()) {
    auto error = json->find("error");
    if (error != json->end() && error->is_object()) {
      for (const char* member : {"code", "type", "status"}) {
        auto value = error->find(member);
        if (value != error->end() && value->is_string() &&
            (value->get<std::string>() == "insufficient_quota" ||
             value->get<std::string>() == "billing_hard_limit_reached")) {
          return true;
        }
      }
    }
  }
  for (std::string_view phrase :
       {"insufficient_quota", "exceeded your current quota", "check your plan and billing",
        "credit balance", "insufficient balance"}) {
    if (contains_folded(body, phrase)) return true;
  }
  return false;
}

// The service's own error message, on one line and of reasonable length, so it can stand in a
// reply written into a document.
std::string service_message(const std::string& body) {
  std::string message;
  if (auto json = parse_json(body); json && json->is_object()) {
    const Json& root = *json;
    if (root.contains("error") && root["error"].is_object() && root["error"].contains("message") &&
        root["error"]["message"].is_string()) {
      message = root["error"]["message"].get<std::string>();
    } else if (root.contains("error") && root["error"].is_string()) {
      message = root["error"].get<std::string>();
    } else if (root.contains("message") && root["message"].is_string()) {
      message = root["message"].get<std::string>();
    }
  } else {
    message = body;
  }
  std::string clean;
  for (char c : message) clean.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
  clean = std::string(unicode::trim(clean));
  constexpr size_t kLongest = 300;
  if (unicode::scalar_count(clean) > kLongest) {
    clean = std::string(unicode::slice(clean, 0, kLongest)) + "…";
  }
  return clean;
}

bool is_this_machine(const std::string& endpoint) {
  auto url = parse_endpoint_url(endpoint);
  if (!url) return false;
  return url->host == "localhost" || url->host == "::1" || url->host.rfind("127.", 0) == 0;
}

// Clears the header texts that carry the key once the request is done.
class HeaderWiper {
 public:
  explicit HeaderWiper(std::vector<std::string>& headers) : headers_(headers) {}
  HeaderWiper(const HeaderWiper&) = delete;
  HeaderWiper& operator=(const HeaderWiper&) = delete;
  ~HeaderWiper() {
    for (auto& header : headers_) {
      volatile char* bytes = header.data();
      for (size_t i = 0; i < header.size(); ++i) bytes[i] = 0;
    }
  }

 private:
  std::vector<std::string>& headers_;
};

void redact(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
    text.replace(at, secret.size(), "[redacted]");
  }
}

// The key's header line: a bearer token in `authorization`, the key itself in any other header.
std::string key_header_line(const ProviderProfile& profile, const std::string& secret) {
  const std::string name = profile.effective_key_header();
  return name == "authorization" ? "authorization: Bearer " + secret : name + ": " + secret;
}

bool has_header(const ProviderProfile& profile, std::string_view wanted) {
  return std::any_of(profile.headers.begin(), profile.headers.end(), [&](const auto& header) {
    const std::string& name = header.first;
    return name.size() == wanted.size() &&
           std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  });
}

// The request as the profile's service takes it, in the conversation's messages shape: the
// model id the gateway was given and, where the profile allows it, the demand that the answer
// be a tool call, placed beside the tools it refers to.
Json messages_request(const ProviderProfile& profile, std::string_view model_id,
                      const Json& request) {
  Json wire = Json::object();
  for (const auto& [key, value] : request.items()) {
    if (key == "tool_choice") continue;
    wire[key] = key == "model" ? Json(std::string(model_id)) : value;
    if (key == "tools" && profile.require_tool_call && value.is_array() && !value.empty()) {
      wire["tool_choice"] = Json{{"type", "any"}};
    }
  }
  if (!wire.contains("model")) wire["model"] = std::string(model_id);
  return wire;
}

// Every string of the answer, so that a key hidden behind JSON escapes is found too.
void redact_strings(Json& value, const std::string& secret) {
  if (value.is_string()) {
    redact(value.get_ref<std::string&>(), secret);
    return;
  }
  if (value.is_structured())
    for (auto& member : value) redact_strings(member, secret);
}

// What a service answers is logged, planned from and written into shared documents; a service
// that echoes the key (by mistake or on purpose) must not get it published there.
std::string redacted_answer(std::string body, const std::optional<Secret>& key) {
  if (!key || key->reveal().empty()) return body;
  redact(body, key->reveal());
  auto parsed = parse_json(body);
  if (!parsed) return body;
  Json before = *parsed;
  redact_strings(*parsed, key->reveal());
  return *parsed == before ? body : to_json_text(*parsed);
}

long millis(Duration duration) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

}  // namespace

std::string_view request_path(WireDialect dialect) {
  return dialect == WireDialect::ChatCompletions ? "chat/completions" : "messages";
}

bool available(const ProviderProfile& profile) {
  auto url = parse_endpoint_url(profile.endpoint);
  if (!url || (url->scheme != "http" && url->scheme != "https")) return false;
  if (profile.selected_descriptor() == nullptr) return false;
  auto key = read_credential(profile.credential);
  if (!key) {
    // Asked at start-up and for every instruction: say why once, not every time.
    static std::mutex mutex;
    static std::string last_said;
    std::lock_guard lock(mutex);
    auto level = last_said == key.error().message() ? log::Level::Debug : log::Level::Warn;
    last_said = key.error().message();
    logger().log(level, "the model key is not available",
                 {{"profile", profile.id}, {"error", key.error().message()}});
    return false;
  }
  return true;
}

std::expected<std::string, ClientError> plan(const ProviderProfile& profile,
                                             std::string_view model_id, const Json& request,
                                             Duration remaining, const RetryPolicy& retry) {
  Clock& clock = retry.clock ? *retry.clock : system_clock();
  const auto deadline = clock.now() + remaining;
  auto key = read_credential(profile.credential);
  if (!key) return std::unexpected(ClientError{Kind::Credential, {}, key.error().message()});

  std::vector<std::string> headers;
  HeaderWiper wiper(headers);
  if (*key) headers.push_back(key_header_line(profile, (*key)->reveal()));
  for (const auto& [name, value] : profile.headers) headers.push_back(name + ": " + value);
  if (profile.dialect == WireDialect::Messages && !has_header(profile, kMessagesVersionHeader)) {
    headers.push_back(fmt::format("{}: {}", kMessagesVersionHeader, kMessagesVersion));
  }

  Json wire = messages_request(profile, model_id, request);
  if (profile.dialect == WireDialect::ChatCompletions) {
    wire = to_chat_completions_request(wire, model_id, profile.token_limit_field);
  }
  const std::string body = to_json_text(wire);
  const std::string url = join_endpoint(profile.endpoint, request_path(profile.dialect));
  const bool direct = is_this_machine(profile.endpoint);

  Duration backoff = retry.first_backoff;
  for (int attempt = 1;; ++attempt) {
    auto left = deadline - clock.now();
    if (left <= Duration::zero()) return std::unexpected(ClientError{Kind::TimedOut, {}, "0 ms"});
    logger().debug("asking the model",
                   {{"url", url}, {"attempt", attempt}, {"budget_ms", millis(left)}});
    auto response = http_post(url, headers, body, left, direct);
    if (!response) return std::unexpected(response.error());

    if (response->status >= 200 && response->status < 300) {
      std::string answer = redacted_answer(std::move(response->body), *key);
      if (profile.dialect != WireDialect::ChatCompletions) return answer;
      auto parsed = parse_json(answer);
      // Unreadable text goes back unchanged so the conversation names the parser's complaint.
      if (!parsed) return answer;
      return to_json_text(from_chat_completions_response(*parsed, tool_calls_made(request)));
    }

    ClientError error{Kind::Status, response->status, service_message(response->body)};
    // The message ends up in documents and logs; a service that echoes the key must not
    // publish it there.
    if (*key) redact(error.detail, (*key)->reveal());
    if (means_quota_exhausted(response->status, response->body)) {
      error.kind = Kind::QuotaExhausted;
      return std::unexpected(std::move(error));
    }
    if (!is_busy(response->status)) return std::unexpected(std::move(error));
    Duration wait = response->retry_after.value_or(backoff);
    backoff = std::min(backoff * 2, retry.max_backoff);
    if (clock.now() + wait + retry.least_attempt >= deadline) {
      return std::unexpected(std::move(error));
    }
    logger().info("the model service is busy; asking again",
                  {{"status", response->status}, {"attempt", attempt}, {"wait_ms", millis(wait)}});
    clock.sleep_for(wait);
  }
}

}  // namespace quen::model::gateway
