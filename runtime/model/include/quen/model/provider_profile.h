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
  // Header that carries the key: "authorization" sends "Bearer {key}", any other name the key.
  std::string key_header = "authorization";
  // Further non-secret headers the service expects (an API version, for instance).
  std::vector<std::pair<std::string, std::string>> headers;

  // The label people see; the id when no label was given.
  std::string display_label() const;
  // The descriptor whose id equals the selected model id, if both exist.
  const ModelDescriptor* selected_descriptor() const;

  friend bool operator==(const ProviderProfile&, const ProviderProfile&) = default;
};

}  // namespace quen::model
