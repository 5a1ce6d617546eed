#include "order_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace quen::qdoc::order_key {
namespace {

TEST(OrderKey, LiesStrictlyBetweenItsNeighbours) {
  struct Case {
    std::string before;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"", std::string("\x80", 1)},
      {std::string("\x80", 1), std::nullopt},
      {std::string("\x10", 1), std::string("\x11", 1)},
      {std::string("\x10\xff\xff", 3), std::string("\x11", 1)},
      {std::string("\xff\xff", 2), std::nullopt},
      {"", std::string("\x00\x01", 2)},
      {std::string("\x05\x00", 2), std::string("\x05\x00\x01", 3)},
  };
  for (const auto& c : cases) {
    for (std::uint8_t jitter : {1, 128, 255}) {
      auto key = between(c.before, c.after, jitter);
      EXPECT_LT(c.before, key);
      if (c.after) {
        EXPECT_LT(key, *c.after);
      }
      EXPECT_NE(key.back(), '\0') << "a trailing zero byte leaves no room below the key";
    }
  }
}

TEST(OrderKey, RandomInsertionsKeepATotalStrictOrder) {
  std::mt19937 rng(7);
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) {
    std::size_t at = keys.empty() ? 0 : rng() % (keys.size() + 1);
    std::string before = at == 0 ? "" : keys[at - 1];
    std::optional<std::string> after;
    if (at < keys.size()) after = keys[at];
    auto key = between(before, after, static_cast<std::uint8_t>(1 + rng() % 255));
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), key);
  }
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

TEST(OrderKey, AppendingTenThousandBlocksKeepsKeysShort) {
  std::string last;
  std::string next_key;
  for (int i = 0; i < 10000; ++i) {
    next_key = between(last, std::nullopt, random_jitter());
    ASSERT_LT(last, next_key);
    last = next_key;
  }
  EXPECT_LT(last.size(), 64u);
}

TEST(OrderKey, BoundThatIsNotAboveTheLowerKeyIsIgnored) {
  std::string same("\x40\x10", 2);
  auto key = between(same, same, 9);
  EXPECT_LT(same, key);
}

}  // namespace
}  // namespace quen::qdoc::order_key
