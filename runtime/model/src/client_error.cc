#include "quen/model/client_error.h"

#include <fmt/format.h>

namespace quen::model {

std::string ClientError::display() const {
  switch (kind) {
    case Kind::Credential:
      return fmt::format("the model key is not available: {}", detail);
    case Kind::InvalidEndpoint:
      return fmt::format("the model endpoint is unusable: {}", detail);
    case Kind::ConnectionRefused:
      return fmt::format("the model service refused the connection ({})", detail);
    case Kind::Unreachable:
      return fmt::format("the model service is unreachable: {}", detail);
    case Kind::TimedOut:
      return "the model service did not answer in time";
    case Kind::Status:
      if (detail.empty()) return fmt::format("the model service answered {}", status.value_or(0));
      return fmt::format("the model service answered {}: {}", status.value_or(0), detail);
    case Kind::QuotaExhausted:
      return fmt::format(
          "the model service answered {}: its quota is used up, so it was not asked again{}{}",
          status.value_or(0), detail.empty() ? "" : ": ", detail);
    case Kind::TooLarge:
      return fmt::format("the model service sent too much: {}", detail);
    case Kind::Transport:
      return fmt::format("the model request failed: {}", detail);
  }
  return detail;
}

}  // namespace quen::model
