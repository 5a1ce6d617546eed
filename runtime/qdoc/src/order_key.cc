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

std::uint8_t random_jitter() {
  static thread_local std::mt19937 engine{std::random_device{}()};
  return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, kMaxJitter)(engine));
}

}  // namespace quen::qdoc::order_key
