// The order-statistic index of list and text elements, against a plain vector: positions must
// come out the same whether or not the Fenwick nodes made stale by leaf splits were settled.
#include "sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace automerge::detail {
namespace {

class SequenceModel {
 public:
  // Inserts a new element at position `at` among all elements (visible or not).
  void insert(std::size_t at, bool visible) {
    const auto e = add_element(visible);
    const auto [leaf, offset] = slot(at);
    seq_.insert(leaf, offset, e, visible, set_leaf());
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), e);
  }
  // Inserts `count` new elements at position `at` in one step, as a pasted run.
  void insert_run(std::size_t at, std::uint32_t count, bool visible) {
    const auto first = static_cast<std::uint32_t>(visible_.size());
    for (std::uint32_t i = 0; i < count; ++i) add_element(visible);
    const auto [leaf, offset] = slot(at);
    seq_.insert_run(leaf, offset, first, count, set_leaf());
    for (std::uint32_t i = 0; i < count; ++i)
      order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at + i), first + i);
  }
  // Appends new elements as loading a saved document does, then finishes the load.
  void load(std::size_t count, bool visible) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto e = add_element(visible);
      seq_.append(e, visible, &leaf_of_[e]);
      order_.push_back(e);
    }
    seq_.finish_bulk([&](std::uint32_t x) { return bool(visible_[x]); });
  }
  // Removes the element at position `at`, as undoing its insert does.
  void erase(std::size_t at) {
    const auto e = order_[at];
    const auto& elems = seq_.leaf(leaf_of_[e]).elems;
    const auto offset = std::find(elems.begin(), elems.end(), e) - elems.begin();
    seq_.erase(leaf_of_[e], static_cast<std::uint32_t>(offset), visible_[e]);
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(at));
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
    std::vector<std::uint32_t> in_order;
    for (std::size_t i = 0; i < seq_.leaf_count(); ++i) {
      ASSERT_EQ(seq_.visible_before_leaf(i), before) << "leaf " << i;
      ASSERT_EQ(seq_.leaf_order(seq_.leaf_id_at(i)), i);
      for (auto e : seq_.leaf_at(i).elems) {
        before += visible_[e] ? 1 : 0;
        ASSERT_EQ(leaf_of_[e], seq_.leaf_id_at(i)) << "element " << e;
        in_order.push_back(e);
      }
    }
    ASSERT_EQ(in_order, order_);
  }

  Sequence& seq() { return seq_; }
  std::size_t size() const { return order_.size(); }

 private:
  std::uint32_t add_element(bool visible) {
    visible_.push_back(visible);
    leaf_of_.push_back(0);
    return static_cast<std::uint32_t>(visible_.size() - 1);
  }
  // The leaf and the place in it of position `at`: the end of the leaf before, at a boundary.
  std::pair<std::uint32_t, std::uint32_t> slot(std::size_t at) const {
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
    return {leaf, offset};
  }
  // Records an element's leaf as the sequence reports it; says whether it counts as visible.
  struct LeafSetter {
    SequenceModel* model;
    std::uint32_t operator()(std::uint32_t x, std::uint32_t l) const {
      model->leaf_of_[x] = l;
      return model->visible_[x] ? 1 : 0;
    }
  };
  LeafSetter set_leaf() { return LeafSetter{this}; }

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

// Sequences start as one leaf with no index of leaves and build it when a leaf is added (by a
// split, a long run or a load), and a leaf keeps consecutive ids as a range until an edit breaks
// it: every way there, and edits after it, keep positions right.
TEST(Sequence, PositionsAreRightFromOneLeafToMany) {
  struct Case {
    const char* name;
    std::size_t loaded;         // elements loaded before any edit
    std::uint32_t longest_run;  // 1: single inserts only
    bool typing;                // edits mostly at the end, where ids follow one another
    bool settle_each_time;
  };
  const Case cases[] = {
      {"single inserts", 0, 1, false, false},
      {"typing at the end, some edits before it", 0, 1, true, false},
      {"runs into an empty sequence", 0, 150, false, false},
      {"runs at the end", 0, 40, true, false},
      {"runs, settled each time", 0, 150, false, true},
      {"a loaded leaf, then edits", 20, 40, false, false},
      {"loaded leaves, then edits", 400, 70, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(5);
    SequenceModel m;
    if (c.loaded > 0) m.load(c.loaded, true);
    m.check();
    for (int i = 0; i < 120; ++i) {
      const bool anywhere = !c.typing || rng() % 8 == 0;
      const std::size_t at = anywhere ? rng() % (m.size() + 1) : m.size();
      const std::uint32_t count = 1 + static_cast<std::uint32_t>(rng() % c.longest_run);
      const auto what = rng() % 8;
      if (m.size() > 0 && what < 2)
        m.toggle(rng() % m.size());
      else if (m.size() > 0 && what == 2)
        m.erase(anywhere ? rng() % m.size() : m.size() - 1);
      else if (count == 1)
        m.insert(at, rng() % 5 != 0);
      else
        m.insert_run(at, count, rng() % 5 != 0);
      if (c.settle_each_time) m.seq().settle();
      m.check();
      if (::testing::Test::HasFatalFailure()) return;
    }
    m.seq().settle();
    m.check();
  }
}

TEST(Sequence, AnEmptySequenceHasNothingToFind) {
  Sequence seq;
  EXPECT_EQ(seq.visible(), 0u);
  EXPECT_EQ(seq.leaf_count(), 1u);
  EXPECT_TRUE(seq.leaf_at(0).elems.empty());
  EXPECT_EQ(seq.find_visible(0), (std::pair<std::size_t, std::uint64_t>{0, 0}));
  EXPECT_EQ(seq.visible_before_leaf(0), 0u);
  EXPECT_TRUE(seq.settled());
}

}  // namespace
}  // namespace automerge::detail
