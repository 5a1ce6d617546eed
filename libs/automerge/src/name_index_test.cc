// The name index must give every name its own id and find each again, through growth and hash
// collisions, and never find a name it was not given.
#include "name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace automerge::detail {
namespace {

TEST(NameIndex, FindsEveryNameThroughGrowthAndCollisions) {
  std::vector<std::string> names;
  NameIndex index;
  std::unordered_map<std::string, std::uint32_t> model;
  // Names that share their low hash bits collide in a small table; a constant hash makes every
  // name collide, which the probing must survive as well.
  auto intern = [&](const std::string& s, std::uint32_t h) {
    const std::uint32_t found = index.find(s, h, names);
    if (found != NameIndex::kAbsent) return found;
    names.push_back(s);
    index.insert(h, static_cast<std::uint32_t>(names.size() - 1));
    return static_cast<std::uint32_t>(names.size() - 1);
  };
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) {
      const int k = i % 2000;
      const std::string s = (i % 3 == 0 ? "" : "block-") + std::to_string(k);
      const std::uint32_t h = k % 7 == 0 ? 42u : NameIndex::hash(s);
      const std::uint32_t id = intern(s, h);
      auto [it, fresh] = model.emplace(s, id);
      ASSERT_EQ(it->second, id) << s;
      ASSERT_EQ(names[id], s);
    }
  }
  EXPECT_EQ(names.size(), model.size());
  for (const char* absent : {"", "block-2000", "missing"}) {
    if (model.contains(absent)) continue;
    EXPECT_EQ(index.find(absent, NameIndex::hash(absent), names), NameIndex::kAbsent) << absent;
    EXPECT_EQ(index.find(absent, 42u, names), NameIndex::kAbsent) << absent;
  }
}

}  // namespace
}  // namespace automerge::detail
