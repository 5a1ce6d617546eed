#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quen::model {

// One model a provider serves, as the configuration lists it.
struct ModelDescriptor {
  std::string id;
  // Content digest of the model's weights (hexadecimal), when the provider publishes one.
  std::optional<std::string> digest;
  // Set when the digest has been checked against the weights actually served.
  bool verified = false;

  friend bool operator==(const ModelDescriptor&, const ModelDescriptor&) = default;
};

// Where the key for a provider is kept. The configuration file only ever names the place; the
// key itself is read when a request is made and never stored in the configuration.
struct CredentialSource {
  enum class Kind {
    None,         // the service needs no key (a local server)
    Environment,  // `name` is an environment variable holding the key
    File,         // `name` is a path to a file readable only by its owner
  };
  Kind kind = Kind::None;
  std::string name;

  friend bool operator==(const CredentialSource&, const CredentialSource&) = default;
};

// The request and response shape a service speaks on the wire.
enum class WireDialect {
  Messages,         // the conversation's own shape, posted to `{endpoint}/messages`
  ChatCompletions,  // chat completions with function tools, posted to `{endpoint}/chat/completions`
};

// Which request member carries the limit on the answer's length in the chat-completions
// dialect. Newer hosted models refuse `max_tokens`; many local servers know only that one.
enum class TokenLimitField {
  MaxTokens,            // "max_tokens"
  MaxCompletionTokens,  // "max_completion_tokens"
};

// The profile value that marks a profile as a provider of on-device image analysis.
inline constexpr const char* kLocalAnalysisMode = "on-device";

// One configured model provider.
struct ProviderProfile {
  std::string id;
  std::string label;
  // Base URL of the service, e.g. "http://127.0.0.1:8080/v1".
  std::string endpoint;
  WireDialect dialect = WireDialect::Messages;
  // Set when the provider supports tool-based action discovery.
  bool discovery_negotiated = false;
  std::optional<std::string> selected_model;
  std::vector<ModelDescriptor> models;
  // Marks a provider of local image analysis; `analysis_mode` says how it runs.
  bool local_analysis = false;
  std::string analysis_mode;
  CredentialSource credential;
  // Header that carries the key, in lower case: "authorization" sends "Bearer {key}", any other
  // name the key as it is. None means the dialect's own (`effective_key_header`).
  std::optional<std::string> key_header;
  // Further non-secret headers the service expects (an API version, for instance).
  std::vector<std::pair<std::string, std::string>> headers;
  // The token-limit member of a chat-completions request.
  TokenLimitField token_limit_field = TokenLimitField::MaxTokens;
  // Every turn must be a tool call, so the request asks for one (`tool_choice`). Some servers
  // reject that member; for them the profile switches it off and the prompt alone asks.
  bool require_tool_call = true;

  // The label people see; the id when no label was given.
  std::string display_label() const;
  // The descriptor whose id equals the selected model id, if both exist.
  const ModelDescriptor* selected_descriptor() const;
  // The header the key travels in: the profile's own, else the one the dialect's services
  // expect ("x-api-key" for messages, "authorization" with a bearer token for chat completions).
  std::string effective_key_header() const;

  friend bool operator==(const ProviderProfile&, const ProviderProfile&) = default;
};

}  // namespace quen::model
