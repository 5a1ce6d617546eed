#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace quen {

// An error value with a chain of context messages, outermost first. Adding context wraps the
// error the way a caller explains what it was doing when the cause happened.
class Error {
 public:
  explicit Error(std::string message) { chain_.push_back(std::move(message)); }

  template <typename... Args>
  static Error format(fmt::format_string<Args...> fmt_text, Args&&... args) {
    return Error(fmt::format(fmt_text, std::forward<Args>(args)...));
  }

  // Returns this error wrapped in an outer message.
  [[nodiscard]] Error context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    return std::move(*this);
  }
  [[nodiscard]] Error context(std::string outer) const& {
    Error copy = *this;
    return std::move(copy).context(std::move(outer));
  }

  // The outermost message only, as a one-line display.
  const std::string& message() const { return chain_.front(); }
  // The outermost message followed by every underlying cause.
  const std::vector<std::string>& chain() const { return chain_; }
  // "outer\nCaused by: cause\nCaused by: deeper" — the detailed form.
  std::string detailed() const;
  // What start-up prints: "Error: " followed by the detailed form.
  std::string render() const { return "Error: " + detailed(); }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::vector<std::string> chain_;
};

template <typename T>
using Result = std::expected<T, Error>;

using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

template <typename... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> fmt_text, Args&&... args) {
  return std::unexpected(Error::format(fmt_text, std::forward<Args>(args)...));
}

// Wraps the error of a result (if any) in an outer context message.
template <typename T>
Result<T> with_context(Result<T> result, std::string outer) {
  if (!result) return std::unexpected(std::move(result.error()).context(std::move(outer)));
  return result;
}

}  // namespace quen
