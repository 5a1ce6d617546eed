#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quen/base/clock.h"
#include "quen/base/error.h"
#include "quen/base/json.h"
#include "quen/model/provider_profile.h"

// A model service for tests: a real HTTP server on the loopback interface that answers each
// request with the next reply of a script. Replies are written in the conversation's messages
// shape; in the chat-completions dialect they are sent translated to that shape.
namespace quen::model::testing {

// Building blocks of messages-shaped responses.
Json text_block(std::string text);
Json tool_use(std::string id, std::string name, Json input);
Json model_response(Json content, std::string stop_reason = "tool_use");

// A messages-shaped response in the chat-completions shape (what such a service would send).
Json to_chat_completions_response(const Json& response);

struct ScriptedReply {
  enum class Action {
    Answer,   // an HTTP response with `status` and the body
    Stall,    // read the request, then say nothing until the client gives up or the server stops
    Refuse,   // accept the connection and close it without answering
    Garbage,  // write `raw` to the socket instead of an HTTP response, then close
  };
  Action action = Action::Answer;
  int status = 200;
  // The messages-shaped body (translated in the chat-completions dialect).
  Json body;
  // Sent as the body exactly, without translation, when set.
  std::optional<std::string> raw;
  // For error statuses: the service's message, wrapped in the dialect's error shape.
  std::string error_message;
  std::vector<std::pair<std::string, std::string>> headers;
  // Time to wait before answering.
  Duration delay{};

  static ScriptedReply answer(Json messages_response, Duration delay = {});
  // A response whose only content is one call of the tool `name` with `input`.
  static ScriptedReply tool_call(std::string id, std::string name, Json input);
  static ScriptedReply raw_body(std::string body, int status = 200);
  static ScriptedReply error(int status, std::string message);
  static ScriptedReply busy(int status, std::optional<int> retry_after_seconds = std::nullopt);
  static ScriptedReply stall();
  static ScriptedReply refuse();
  static ScriptedReply garbage(std::string bytes);
};

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  size_t connection = 0;  // which connection carried it, counting from 1

  std::optional<std::string> header(std::string_view name) const;
  Json json() const;  // the body parsed, or null
};

class ScriptedModelServer {
 public:
  // With `keep_alive` a connection may carry several requests, as a real service allows;
  // otherwise every answer closes its connection.
  static Result<std::unique_ptr<ScriptedModelServer>> start(WireDialect dialect,
                                                            std::vector<ScriptedReply> script,
                                                            bool keep_alive = false);
  ~ScriptedModelServer();
  ScriptedModelServer(const ScriptedModelServer&) = delete;
  ScriptedModelServer& operator=(const ScriptedModelServer&) = delete;

  uint16_t port() const { return port_; }
  // The base URL to configure as a profile's endpoint: "http://127.0.0.1:{port}/v1".
  std::string endpoint() const;
  WireDialect dialect() const { return dialect_; }

  // Appends replies to the script.
  void add(ScriptedReply reply);
  std::vector<RecordedRequest> requests() const;
  size_t request_count() const;
  // Stops answering and joins the server thread; stalled replies end at once.
  void stop();

 private:
  ScriptedModelServer(WireDialect dialect, int listener, uint16_t port,
                      std::vector<ScriptedReply> script);
  void serve();
  void handle(int connection, size_t connection_number);
  std::optional<RecordedRequest> read_request(int connection, std::string& data);
  bool answer(int connection);
  std::optional<ScriptedReply> next_reply();
  std::string render(const ScriptedReply& reply) const;

  WireDialect dialect_;
  int listener_;
  uint16_t port_;
  mutable std::mutex mutex_;
  std::vector<ScriptedReply> script_;
  size_t next_ = 0;
  std::vector<RecordedRequest> requests_;
  bool keep_alive_ = false;
  size_t connections_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// An endpoint on the loopback interface where nothing listens, for "connection refused".
std::string refused_endpoint();

// A profile for a scripted server (or any endpoint) with one model and no key.
ProviderProfile scripted_profile(std::string endpoint, WireDialect dialect,
                                 std::string model_id = "claude-opus-5");

// The text of a provider configuration file whose only profile is a scripted service with
// discovery and one model, for tests that start the agent as a process (point
// QUEN_PROVIDER_CONFIG at a file holding it).
std::string scripted_provider_config(const std::string& endpoint, WireDialect dialect,
                                     const std::string& model_id = "claude-opus-5");

}  // namespace quen::model::testing
