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

// A run of keys made at once lies between its neighbours in increasing order, and stays a few
// bytes longer than the place it goes to however long the run.
TEST(OrderKey, ARunOfKeysLiesBetweenItsNeighboursInOrder) {
  struct Case {
    std::string before;
    std::optional<std::string> after;
    std::size_t count;
  };
  const std::string long_key(300, '\xff');
  const Case cases[] = {
      {"", std::nullopt, 1},
      {"", std::nullopt, 255},
      {"", std::nullopt, 256},
      {"", std::nullopt, 100000},
      {std::string("\x10\x05", 2), std::string("\x11", 1), 1000},
      {std::string("\x10\x05", 2), std::string("\x10\x06", 2), 70000},
      {std::string("\xff\xff", 2), std::nullopt, 300},
      {"", std::string("\x00\x01", 2), 10},
      {long_key, std::nullopt, 5000},
      {std::string("\x40\x10", 2), std::string("\x40\x10", 2), 20},  // bound ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "count " << c.count << ", before " << c.before.size() << " bytes");
    auto keys = spread(c.before, c.after, c.count);
    ASSERT_EQ(keys.size(), c.count);
    EXPECT_LT(c.before, keys.front());
    if (c.after && c.before < *c.after) {
      EXPECT_LT(keys.back(), *c.after);
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    std::size_t longest = 0;
    for (const auto& key : keys) {
      longest = std::max(longest, key.size());
      ASSERT_NE(key.back(), '\0') << "a trailing zero byte leaves no room below the key";
    }
    EXPECT_LE(longest, std::max(c.before.size(), c.after.value_or("").size()) + 5);
  }
  EXPECT_TRUE(spread("", std::nullopt, 0).empty());
}

// Keys of a run leave room: single keys fit between two of them, and after the last.
TEST(OrderKey, SingleKeysFitAroundARun) {
  auto keys = spread("", std::nullopt, 3000);
  for (std::size_t i = 0; i + 1 < keys.size(); i += 97) {
    auto key = between(keys[i], keys[i + 1], random_jitter());
    EXPECT_LT(keys[i], key);
    EXPECT_LT(key, keys[i + 1]);
  }
  EXPECT_LT(keys.back(), between(keys.back(), std::nullopt, random_jitter()));
}

}  // namespace
}  // namespace quen::qdoc::order_key
