#include "order_key.h"

#include <random>

namespace quen::qdoc::order_key {
namespace {

// Small jitter: the byte after a key's last digit is the room the next appended key grows into,
// so a large jitter would use that room up.
constexpr int kMaxJitter = 16;

int digit(std::string_view key, std::size_t i) {
  return i < key.size() ? static_cast<unsigned char>(key[i]) : 0;
}

}  // namespace

std::string between(std::string_view before, std::optional<std::string_view> after,
                    std::uint8_t jitter) {
  if (jitter == 0) jitter = 1;
  std::string_view upper = after.value_or(std::string_view());
  // An upper bound that does not lie above `before` cannot be honoured; ignore it.
  bool bounded = after.has_value() && before < upper;
  std::string out;
  for (std::size_t i = 0;; ++i) {
    int lo = digit(before, i);
    // With before < upper and a shared prefix so far, `upper` still has digits here.
    int hi = bounded && i < upper.size() ? digit(upper, i) : 256;
    if (hi - lo > 1) {
      // Unbounded above, step by one: appending block after block grows keys slowly.
      int chosen = hi == 256 ? lo + 1 : lo + (hi - lo) / 2;
      out.push_back(static_cast<char>(chosen));
      out.push_back(static_cast<char>(jitter));
      return out;
    }
    out.push_back(static_cast<char>(lo));
    // Once our digit is below the upper bound's, anything that follows keeps us below it.
    if (hi - lo == 1) bounded = false;
  }
}

std::vector<std::string> spread(std::string_view before, std::optional<std::string_view> after,
                                std::size_t count) {
  std::vector<std::string> keys;
  if (count == 0) return keys;
  // The digits every key shares, up to the first place with a free digit between the bounds,
  // found as `between` finds it.
  std::string_view upper = after.value_or(std::string_view());
  bool bounded = after.has_value() && before < upper;
  std::string prefix;
  int lo = 0;
  int hi = 256;
  for (std::size_t i = 0;; ++i) {
    lo = digit(before, i);
    hi = bounded && i < upper.size() ? digit(upper, i) : 256;
    if (hi - lo > 1) break;
    prefix.push_back(static_cast<char>(lo));
    if (hi - lo == 1) bounded = false;
  }
  // Numbers 0..count-1 written as one digit from the free ones (lo, hi) followed by `tail`
  // digits of any value: the fewest tail digits whose room holds the run.
  const std::uint64_t free_digits = static_cast<std::uint64_t>(hi - lo - 1);
  std::size_t tail = 0;
  // (Eight tail digits number more keys than memory holds.)
  for (std::uint64_t room = free_digits; room < count && tail < 8; room *= 256) ++tail;
  keys.reserve(count);
  std::string key = prefix;
  for (std::uint64_t n = 0; n < count; ++n) {
    key.resize(prefix.size() + 1 + tail + 1);
    std::uint64_t rest = n;
    for (std::size_t d = tail; d > 0; --d) {
      key[prefix.size() + d] = static_cast<char>(rest % 256);
      rest /= 256;
    }
    key[prefix.size()] = static_cast<char>(lo + 1 + static_cast<int>(rest));
    key.back() = static_cast<char>(random_jitter());
    keys.push_back(key);
  }
  return keys;
}

std::uint8_t random_jitter() {
  static thread_local std::mt19937 engine{std::random_device{}()};
  return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, kMaxJitter)(engine));
}

}  // namespace quen::qdoc::order_key
