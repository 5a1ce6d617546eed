#pragma once

#include <expected>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// fmt/core.h holds fmt::format and its checked format strings; the heavier fmt/format.h is
// left to the files that need more of the library.
#include <fmt/core.h>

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

// A value or the error that kept it from being made. A thin class over std::expected rather than
// an alias, so that the type itself is [[nodiscard]]: a caller that drops a result drops an
// error unseen, and the compiler says so. It converts both ways with std::expected<T, Error>.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  Result() = default;
  // A plain expected of the same kind, as the standard algorithms and older code produce it.
  Result(const Base& other) : Base(other) {}
  Result(Base&& other) : Base(std::move(other)) {}
};

// Two results compare as their expected values do. Without this, the standard's comparison of an
// expected with a plain value would take the second result for that value.
template <typename T, typename U>
bool operator==(const Result<T>& left, const Result<U>& right) {
  return static_cast<const std::expected<T, Error>&>(left) ==
         static_cast<const std::expected<U, Error>&>(right);
}

// A result compares with a plain value as its expected value does (the standard's comparison,
// chosen here without the reversed forms competing with it).
template <typename T, typename V>
requires(!std::is_base_of_v<std::expected<T, Error>, V> && !std::is_void_v<T>) bool operator==(
    const Result<T>& left, const V& right) {
  return static_cast<const std::expected<T, Error>&>(left) == right;
}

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
