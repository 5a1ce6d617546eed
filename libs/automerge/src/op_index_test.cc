// The per-actor op index keeps runs of consecutive counters and op indices; lookups, range
// walks and removal of the last op must agree with a plain map whatever the runs look like.
#include "op_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace automerge::detail {
namespace {

TEST(OpIndex, AgreesWithAMapAcrossRunsAndGaps) {
  std::mt19937 rng(5);
  OpIndex index;
  std::map<std::uint64_t, std::uint32_t> model;
  std::uint64_t counter = 0;
  std::uint32_t op = 0;
  for (int i = 0; i < 5000; ++i) {
    // Mostly contiguous (one run), sometimes a gap in counters or in op indices, sometimes the
    // last op goes again (a rolled back transaction).
    switch (rng() % 8) {
      case 0:
        counter += 1 + rng() % 5;
        break;
      case 1:
        op += 1 + rng() % 5;
        break;
      case 2:
        if (!model.empty()) {
          index.pop_back();
          model.erase(std::prev(model.end()));
          counter = model.empty() ? 0 : model.rbegin()->first;
          continue;
        }
        break;
    }
    ++counter;
    index.append(counter, op);
    model[counter] = op++;
  }
  for (std::uint64_t c = 0; c <= counter + 2; ++c) {
    auto it = model.find(c);
    ASSERT_EQ(index.find(c), it == model.end() ? kNone : it->second) << "counter " << c;
  }
  // Walks over every stretch of present counters.
  struct Walk {
    std::uint64_t first;
    std::size_t n;
    std::vector<std::uint32_t> expected;
  };
  std::vector<Walk> walks;
  for (auto it = model.begin(); it != model.end(); ++it) {
    std::size_t n = 0;
    for (auto j = it; j != model.end() && j->first == it->first + n; ++j) ++n;
    std::vector<std::uint32_t> walked, expected;
    index.for_each(it->first, n, [&](std::uint32_t o) { walked.push_back(o); });
    for (auto j = it; expected.size() < n; ++j) expected.push_back(j->second);
    ASSERT_EQ(walked, expected) << "from counter " << it->first;
    walks.push_back({it->first, std::min<std::size_t>(n, 3), {}});
    walks.back().expected.assign(expected.begin(), expected.begin() + walks.back().n);
  }
  // With a cursor kept between walks, in counter order (as a load walks its changes), in
  // reverse, and at random: the same ops.
  std::vector<Walk> reversed(walks.rbegin(), walks.rend());
  std::vector<Walk> shuffled = walks;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  for (const auto* order : {&walks, &reversed, &shuffled}) {
    std::size_t cursor = 12345;  // anything at first
    for (const Walk& w : *order) {
      std::vector<std::uint32_t> walked;
      index.for_each(
          w.first, w.n, [&](std::uint32_t o) { walked.push_back(o); }, &cursor);
      ASSERT_EQ(walked, w.expected) << "from counter " << w.first;
    }
  }
  // Built in one go from sorted pairs, it answers the same.
  OpIndex rebuilt;
  rebuilt.assign(std::vector<std::pair<std::uint64_t, std::uint32_t>>(model.begin(), model.end()));
  for (std::uint64_t c = 0; c <= counter + 2; ++c) ASSERT_EQ(rebuilt.find(c), index.find(c));
}

}  // namespace
}  // namespace automerge::detail
