// The order-statistic index of list and text elements, against a plain vector: positions must
// come out the same whether or not the Fenwick nodes made stale by leaf splits were settled.
#include "sequence.h"

#include <gtest/gtest.h>

#include <random>

namespace automerge::detail {
namespace {

class SequenceModel {
 public:
  // Inserts element `e` at position `at` among all elements (visible or not).
  void insert(std::size_t at, bool visible) {
    const auto e = static_cast<std::uint32_t>(visible_.size());
    visible_.push_back(visible);
    leaf_of_.push_back(0);
    std::uint32_t leaf = seq_.leaf_id_at(0);
    std::uint32_t offset = 0;
    std::size_t before = 0;
    for (std::size_t i = 0; i < seq_.leaf_count(); ++i) {
      const auto size = seq_.leaf_at(i).elems.size();
      leaf = seq_.leaf_id_at(i);
      offset = static_cast<std::uint32_t>(at - before);
      if (at <= before + size) break;
      before += size;
    }
    seq_.insert(leaf, offset, e, visible, [&](std::uint32_t x, std::uint32_t l) -> std::uint32_t {
      leaf_of_[x] = l;
      return visible_[x] ? 1 : 0;
    });
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), e);
  }
  // Shows or hides the element at position `at`.
  void toggle(std::size_t at) {
    const auto e = order_[at];
    visible_[e] = !visible_[e];
    seq_.add_visible(leaf_of_[e], visible_[e] ? 1 : -1);
  }

  // Every position query against the plain vector.
  void check() const {
    std::vector<std::uint32_t> shown;
    for (auto e : order_)
      if (visible_[e]) shown.push_back(e);
    ASSERT_EQ(seq_.visible(), shown.size());
    for (std::size_t n = 0; n < shown.size(); ++n) {
      auto [leaf, before] = seq_.find_visible(n);
      const auto& elems = seq_.leaf_at(leaf).elems;
      std::uint64_t k = before;
      std::uint32_t found = UINT32_MAX;
      for (auto e : elems) {
        if (!visible_[e]) continue;
        if (k++ == n) {
          found = e;
          break;
        }
      }
      ASSERT_EQ(found, shown[n]) << "n " << n;
    }
    std::uint64_t before = 0;
    for (std::size_t i = 0; i < seq_.leaf_count(); ++i) {
      ASSERT_EQ(seq_.visible_before_leaf(i), before) << "leaf " << i;
      for (auto e : seq_.leaf_at(i).elems) before += visible_[e] ? 1 : 0;
    }
  }

  Sequence& seq() { return seq_; }
  std::size_t size() const { return order_.size(); }

 private:
  Sequence seq_;
  std::vector<std::uint32_t> order_;
  std::vector<bool> visible_;
  std::vector<std::uint32_t> leaf_of_;
};

TEST(Sequence, PositionsAreRightWithAndWithoutSettling) {
  for (bool settle_each_time : {true, false}) {
    SCOPED_TRACE(settle_each_time ? "settled after every split" : "settled at the end");
    std::mt19937 rng(11);
    SequenceModel m;
    for (int i = 0; i < 3000; ++i) {
      // Mostly inserts (so leaves split), near the front, the end or anywhere.
      const auto where = rng() % 3;
      const std::size_t at = where == 0 ? 0 : where == 1 ? m.size() : rng() % (m.size() + 1);
      if (m.size() > 0 && rng() % 4 == 0)
        m.toggle(rng() % m.size());
      else
        m.insert(at, rng() % 5 != 0);
      if (settle_each_time) m.seq().settle();
      if (i % 500 == 0) m.check();
    }
    m.check();
    m.seq().settle();
    EXPECT_TRUE(m.seq().settled());
    m.check();
  }
}

}  // namespace
}  // namespace automerge::detail
