#pragma once

#include <optional>
#include <string>

namespace quen::model {

// Why a model request produced no response body. `display()` is the text the conversation
// reports as its failure, so it is written for the people reading the document.
struct ClientError {
  enum class Kind {
    Credential,         // the configured key could not be read
    InvalidEndpoint,    // the endpoint is not an http(s) URL
    ConnectionRefused,  // nothing listens at the endpoint
    Unreachable,        // name resolution or connection failed otherwise
    TimedOut,           // the time given ran out
    Status,             // the service answered with an error status
    QuotaExhausted,     // the service's 429 says the account's quota or credit is used up
    TooLarge,           // the response exceeded the size the client accepts
    Transport,          // any other transfer failure
  };

  Kind kind = Kind::Transport;
  // The HTTP status, for `Status`.
  std::optional<long> status;
  // The service's own error message (for `Status`) or the failure detail.
  std::string detail;

  std::string display() const;

  friend bool operator==(const ClientError&, const ClientError&) = default;
};

}  // namespace quen::model
