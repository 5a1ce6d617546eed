/*
 * Runs a loopback HTTP server on one background thread that answers each request with the next
 * scripted reply and records every request. Messages-shaped bodies are translated into the
 * chat-completions shape when that dialect is chosen. start binds an ephemeral port and launches
 * serve, which accepts one connection at a time and passes it to handle. handle loops over
 * read_request, records the request under the mutex, then calls answer, which takes next_reply and
 * either renders it or misbehaves as the reply's action says. The mutex guards the script, its
 * cursor and the recorded requests, which the server thread and test calls share; stop joins the
 * thread before closing the listener.
 */
#include "quen/model/testing/scripted_model_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "quen/base/ascii.h"

namespace quen::model::testing {
namespace {

// A request that grows past this size ends the connection without an answer.
constexpr size_t kMaxRequestBytes = 16 * 1024 * 1024;
// Every poll waits at most this long, so each loop rechecks stopping_ about every 20 ms.
constexpr int kPollSliceMs = 20;

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Loops until every byte is sent, retrying on EINTR; any other error or a zero return gives up
// silently. MSG_NOSIGNAL stops a closed peer from raising SIGPIPE.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

// Only the status line uses this text; unlisted codes such as 502 get the phrase "Status".
std::string reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Maps tool_use to tool_calls, end_turn to stop, max_tokens to length and refusal to
// content_filter. A missing or non-string reason becomes stop, and any other string passes through
// unchanged.
std::string finish_reason_of(const Json& stop_reason) {
  if (!stop_reason.is_string()) return "stop";
  auto text = stop_reason.get<std::string>();
  if (text == "tool_use") return "tool_calls";
  if (text == "end_turn") return "stop";
  if (text == "max_tokens") return "length";
  if (text == "refusal") return "content_filter";
  return text;
}

}  // namespace

Json text_block(std::string text) { return Json{{"type", "text"}, {"text", std::move(text)}}; }

Json tool_use(std::string id, std::string name, Json input) {
  return Json{{"type", "tool_use"},
              {"id", std::move(id)},
              {"name", std::move(name)},
              {"input", std::move(input)}};
}

Json model_response(Json content, std::string stop_reason) {
  return Json{{"id", "msg_scripted"},
              {"type", "message"},
              {"role", "assistant"},
              {"content", std::move(content)},
              {"stop_reason", std::move(stop_reason)}};
}

// Text blocks are concatenated into one content string, and each tool_use block becomes a function
// call. A response without a content array yields an empty choices list.
Json to_chat_completions_response(const Json& response) {
  Json out{{"id", "chatcmpl-scripted"}, {"object", "chat.completion"}};
  if (!response.is_object() || !response.contains("content") || !response["content"].is_array()) {
    out["choices"] = Json::array();
    return out;
  }
  std::string text;
  Json calls = Json::array();
  for (const auto& block : response["content"]) {
    if (!block.is_object()) continue;
    auto type = block.value("type", std::string());
    if (type == "text" && block.contains("text") && block["text"].is_string()) {
      text += block["text"].get<std::string>();
    } else if (type == "tool_use") {
      Json call = Json::object();
      if (block.contains("id")) call["id"] = block["id"];
      call["type"] = "function";
      Json function = Json::object();
      if (block.contains("name")) function["name"] = block["name"];
      // The chat-completions shape carries arguments as a JSON string, so the input is serialized;
      // a missing input is serialized as an empty object.
      function["arguments"] = to_json_text(block.value("input", Json::object()));
      call["function"] = std::move(function);
      calls.push_back(std::move(call));
    }
  }
  const Json stop = response.value("stop_reason", Json());
  // content is null rather than an empty string when no text block contributed text.
  Json message{{"role", "assistant"}, {"content", text.empty() ? Json() : Json(text)}};
  if (!calls.empty()) message["tool_calls"] = std::move(calls);
  // A refusal sets the refusal field as well as finish_reason content_filter.
  if (stop.is_string() && stop.get<std::string>() == "refusal") message["refusal"] = "declined";
  out["choices"] = Json::array({Json{
      {"index", 0}, {"message", std::move(message)}, {"finish_reason", finish_reason_of(stop)}}});
  return out;
}

ScriptedReply ScriptedReply::answer(Json messages_response, Duration delay) {
  ScriptedReply reply;
  reply.body = std::move(messages_response);
  reply.delay = delay;
  return reply;
}

// model_response's default stop reason, tool_use, applies, so in chat-completions this becomes
// finish_reason tool_calls.
ScriptedReply ScriptedReply::tool_call(std::string id, std::string name, Json input) {
  return answer(
      model_response(Json::array({tool_use(std::move(id), std::move(name), std::move(input))})));
}

// render skips translation when raw is set, so this body goes out byte for byte with normal HTTP
// framing, in either dialect.
ScriptedReply ScriptedReply::raw_body(std::string body, int status) {
  ScriptedReply reply;
  reply.status = status;
  reply.raw = std::move(body);
  return reply;
}

ScriptedReply ScriptedReply::error(int status, std::string message) {
  ScriptedReply reply;
  reply.status = status;
  reply.error_message = std::move(message);
  return reply;
}

// An error reply with a fixed message; for example, retry_after_seconds = 3 adds the header
// "Retry-After: 3".
ScriptedReply ScriptedReply::busy(int status, std::optional<int> retry_after_seconds) {
  ScriptedReply reply = error(status, "the service is busy");
  if (retry_after_seconds) {
    reply.headers.emplace_back("Retry-After", std::to_string(*retry_after_seconds));
  }
  return reply;
}

ScriptedReply ScriptedReply::stall() {
  ScriptedReply reply;
  reply.action = Action::Stall;
  return reply;
}

ScriptedReply ScriptedReply::refuse() {
  ScriptedReply reply;
  reply.action = Action::Refuse;
  return reply;
}

// Unlike raw_body, these bytes are written with no status line or headers.
ScriptedReply ScriptedReply::garbage(std::string bytes) {
  ScriptedReply reply;
  reply.action = Action::Garbage;
  reply.raw = std::move(bytes);
  return reply;
}

// read_request stores names in lower case, so lowering the wanted name makes the lookup
// case-insensitive. With duplicate headers, the first one wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  auto wanted = ascii_lower(name);
  for (const auto& [key, value] : headers) {
    if (key == wanted) return value;
  }
  return std::nullopt;
}

// A body that does not parse yields null rather than an error.
Json RecordedRequest::json() const {
  auto parsed = parse_json(body);
  return parsed ? *parsed : Json();
}

Result<std::unique_ptr<ScriptedModelServer>> ScriptedModelServer::start(
    WireDialect dialect, std::vector<ScriptedReply> script, bool keep_alive) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("socket: {}", std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0) {
    // errno is captured before close, which could overwrite it.
    auto message = std::strerror(errno);
    ::close(fd);
    return fail("listen on loopback: {}", message);
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The constructor is private, so start is the only way to get a server with a listening socket.
  std::unique_ptr<ScriptedModelServer> server(
      new ScriptedModelServer(dialect, fd, ntohs(address.sin_port), std::move(script)));
  // This is set before the thread starts, so serve reads it without locking.
  server->keep_alive_ = keep_alive;
  // The thread holds a raw pointer; the destructor calls stop, which joins the thread before the
  // object goes away.
  server->thread_ = std::thread([raw = server.get()] { raw->serve(); });
  return server;
}

ScriptedModelServer::ScriptedModelServer(WireDialect dialect, int listener, uint16_t port,
                                         std::vector<ScriptedReply> script)
    : dialect_(dialect), listener_(listener), port_(port), script_(std::move(script)) {}

ScriptedModelServer::~ScriptedModelServer() { stop(); }

std::string ScriptedModelServer::endpoint() const {
  return fmt::format("http://127.0.0.1:{}/v1", port_);
}

void ScriptedModelServer::add(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(reply));
}

std::vector<RecordedRequest> ScriptedModelServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t ScriptedModelServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void ScriptedModelServer::stop() {
  // exchange makes stop run its work once, whether it is called explicitly, by the destructor, or
  // both.
  if (stopping_.exchange(true)) return;
  // The listener closes only after the join, so serve never polls a closed descriptor.
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

// Hands out each scripted reply once, in order. If add appends replies after the script runs out,
// they are still served, because next_ stays where it is.
std::optional<ScriptedReply> ScriptedModelServer::next_reply() {
  std::lock_guard lock(mutex_);
  if (next_ >= script_.size()) return std::nullopt;
  return script_[next_++];
}

void ScriptedModelServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // A timed poll rather than a blocking accept lets the loop notice stopping_.
    if (::poll(&waiting, 1, kPollSliceMs) <= 0) continue;
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Connections are numbered from 1 in accept order; only this thread touches connections_.
    handle(connection, ++connections_);
    ::close(connection);
  }
}

std::string ScriptedModelServer::render(const ScriptedReply& reply) const {
  std::string body;
  if (reply.raw) {
    body = *reply.raw;
  } else if (reply.status >= 200 && reply.status < 300) {
    body = to_json_text(dialect_ == WireDialect::ChatCompletions
                            ? to_chat_completions_response(reply.body)
                            : reply.body);
  } else if (dialect_ == WireDialect::ChatCompletions) {
    body = to_json_text(
        Json{{"error", Json{{"message", reply.error_message}, {"type", "server_error"}}}});
  } else {
    body = to_json_text(
        Json{{"type", "error"},
             {"error", Json{{"type", "api_error"}, {"message", reply.error_message}}}});
  }
  std::string head = fmt::format(
      "HTTP/1.1 {} {}\r\ncontent-type: application/json\r\n"
      "content-length: {}\r\nconnection: {}\r\n",
      reply.status, reason_phrase(reply.status), body.size(), keep_alive_ ? "keep-alive" : "close");
  for (const auto& [name, value] : reply.headers) head += fmt::format("{}: {}\r\n", name, value);
  return head + "\r\n" + body;
}

// data holds bytes already received past the previous request on a keep-alive connection, and on
// return it keeps whatever follows this request.
std::optional<RecordedRequest> ScriptedModelServer::read_request(int connection,
                                                                 std::string& data) {
  // Read the head and then as many body bytes as content-length announces.
  size_t head_end = std::string::npos;
  size_t wanted = 0;
  RecordedRequest request;
  char buffer[16384];
  while (!stopping_) {
    if (head_end == std::string::npos) {
      // The head is parsed once, when the blank line first appears; later passes only wait for the
      // body.
      head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        std::string_view head(data.data(), head_end);
        auto line_end = head.find("\r\n");
        auto request_line = head.substr(0, line_end);
        auto first_space = request_line.find(' ');
        // For the request line "POST /v1/messages HTTP/1.1", method is POST and path is
        // /v1/messages.
        auto second_space = request_line.find(' ', first_space + 1);
        request.method = std::string(request_line.substr(0, first_space));
        request.path =
            std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
        size_t at = line_end == std::string_view::npos ? head.size() : line_end + 2;
        while (at < head.size()) {
          auto end = head.find("\r\n", at);
          if (end == std::string_view::npos) end = head.size();
          auto line = head.substr(at, end - at);
          auto colon = line.find(':');
          if (colon != std::string_view::npos) {
            auto name = ascii_lower(trim(line.substr(0, colon)));
            auto value = std::string(trim(line.substr(colon + 1)));
            // Only content-length sizes the body; without it, wanted stays 0 and the body is
            // empty.
            if (name == "content-length") wanted = std::strtoull(value.c_str(), nullptr, 10);
            request.headers.emplace_back(std::move(name), std::move(value));
          }
          at = end + 2;
        }
      }
    }
    // For example, if the head ends at 100 and content-length is 50, the request is complete once
    // 154 bytes are buffered, counting 4 for the blank line.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + wanted) {
      request.body = data.substr(head_end + 4, wanted);
      data.erase(0, head_end + 4 + wanted);
      return request;
    }
    // Between requests an idle connection gives way to a new one, as a real server would.
    pollfd readable[2] = {{connection, POLLIN, 0}, {listener_, POLLIN, 0}};
    // The listener is watched only while no partial request is buffered. A waiting client can
    // therefore end an idle keep-alive connection, but never one in the middle of a request.
    if (::poll(readable, data.empty() ? 2 : 1, kPollSliceMs) <= 0) continue;
    // This is reached when only the listener became ready; the idle connection is dropped so serve
    // can accept the new one.
    if ((readable[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return std::nullopt;
    auto got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;  // the client went away before finishing a request
    data.append(buffer, static_cast<size_t>(got));
    if (data.size() > kMaxRequestBytes) return std::nullopt;
  }
  return std::nullopt;
}

// Serves one connection until the client leaves, a reply ends it, or keep-alive is off; serve
// closes the socket afterwards.
void ScriptedModelServer::handle(int connection, size_t connection_number) {
  std::string data;
  while (!stopping_) {
    auto request = read_request(connection, data);
    if (!request) return;
    request->connection = connection_number;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(*request));
    }
    // The request is recorded before answer runs, so tests see it even for stalled, refused or
    // garbage replies.
    if (!answer(connection)) return;
    if (!keep_alive_) return;
  }
}

// Returns whether the connection may carry another request; only a fully sent Answer reply returns
// true.
bool ScriptedModelServer::answer(int connection) {
  auto reply = next_reply();
  // An exhausted script answers 500 instead of hanging.
  if (!reply) reply = ScriptedReply::error(500, "the script has no more replies");

  // Waits that end early when the server stops or the client hangs up.
  auto wait = [&](std::optional<Duration> how_long) {
    // With no duration, the wait is unbounded and ends only when the server stops or the client
    // hangs up.
    auto until = std::chrono::steady_clock::now() + how_long.value_or(Duration::zero());
    while (!stopping_ && (!how_long || std::chrono::steady_clock::now() < until)) {
      pollfd hangup{connection, POLLIN, 0};
      if (::poll(&hangup, 1, kPollSliceMs) > 0) {
        char probe;
        // A peek that returns zero or fails means the client is gone; readable bytes stay in
        // place.
        if (::recv(connection, &probe, 1, MSG_PEEK) <= 0) return false;
      }
    }
    // True only if the whole delay passed with the server still running and the client still
    // connected.
    return !stopping_;
  };

  switch (reply->action) {
    case ScriptedReply::Action::Stall:
      // A stall never answers; after it returns, handle ends and serve closes the connection.
      wait(std::nullopt);
      return false;
    case ScriptedReply::Action::Refuse:
      return false;
    case ScriptedReply::Action::Garbage:
      send_all(connection, reply->raw.value_or(""));
      return false;
    case ScriptedReply::Action::Answer:
      // A delay cut short by stop or by a hangup sends nothing.
      if (reply->delay > Duration::zero() && !wait(reply->delay)) return false;
      send_all(connection, render(*reply));
      return true;
  }
  return false;
}

// Binds an ephemeral loopback port and closes it without ever listening, so connections to the
// returned endpoint are refused.
std::string refused_endpoint() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);  // bound but never listening, and now closed: connections are refused
  return fmt::format("http://127.0.0.1:{}/v1", ntohs(address.sin_port));
}

// Same values as scripted_provider_config, but in memory: discovery is already negotiated, and the
// one model is both listed and selected.
ProviderProfile scripted_profile(std::string endpoint, WireDialect dialect, std::string model_id) {
  ProviderProfile profile;
  profile.id = "scripted";
  profile.label = "Scripted model service";
  profile.endpoint = std::move(endpoint);
  profile.dialect = dialect;
  profile.discovery_negotiated = true;
  profile.selected_model = model_id;
  // model_id was copied into selected_model above, before it is moved here, so the order of these
  // two lines matters.
  profile.models.push_back(ModelDescriptor{std::move(model_id), std::nullopt, false});
  return profile;
}

std::string scripted_provider_config(const std::string& endpoint, WireDialect dialect,
                                     const std::string& model_id) {
  Json profile{
      {"id", "scripted"},
      {"label", "Scripted model service"},
      {"endpoint", endpoint},
      {"dialect", dialect == WireDialect::ChatCompletions ? "chat-completions" : "messages"},
      {"tool_discovery", true},
      {"model", model_id},
      {"models", Json::array({model_id})}};
  // The single profile is also named as the active one.
  return to_json_text(Json{{"active", "scripted"}, {"profiles", Json::array({profile})}});
}

}  // namespace quen::model::testing
