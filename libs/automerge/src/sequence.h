// Order-statistic storage for the elements of a list or text object: leaves of at most
// kLeafMax element ids in document order, a Fenwick tree over the visible counts of the
// leaves, and per element the id of its leaf (kept by the caller in its op table). Finding the
// n-th visible element and the position of a known element are both logarithmic plus one
// short leaf scan; inserting never shifts more than one leaf.
//
// Splitting a leaf shifts the Fenwick nodes after it. They are recomputed from the split on,
// and only when next needed: `settle()` does it, and a batch of remote changes (which never
// asks for positions) settles once at its end instead of after every split. Queries stay
// correct on an unsettled tree, by summing the leaves past the stale part.
//
// Most sequences are short (the text of one paragraph), so a sequence of one leaf is small and
// costs one allocation besides its elements: that leaf lives inside the object, and the other
// leaves, their order and the Fenwick tree live apart, made when a second leaf appears.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace automerge::detail {

// The element ids of one leaf, in order. Text pasted or typed in one go is made of consecutive
// ops, so a leaf often holds a range of consecutive ids: it is kept as its first id and count,
// without a list, until an edit breaks the range. Read like a vector of ids.
class ElemList {
 public:
  // Reads the list or the range, chosen once when made: scans of a leaf stay one load or one
  // add per id.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::uint32_t;

    const_iterator() = default;
    const_iterator(const std::uint32_t* list, std::uint32_t first, std::size_t i)
        : list_(list), first_(first), i_(i) {}
    std::uint32_t operator*() const {
      return list_ ? list_[i_] : first_ + static_cast<std::uint32_t>(i_);
    }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++i_;
      return before;
    }
    const_iterator operator+(difference_type n) const {
      return {list_, first_, static_cast<std::size_t>(static_cast<difference_type>(i_) + n)};
    }
    difference_type operator-(const const_iterator& o) const {
      return static_cast<difference_type>(i_) - static_cast<difference_type>(o.i_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.i_ == b.i_;
    }

   private:
    const std::uint32_t* list_ = nullptr;  // none: the range from first_
    std::uint32_t first_ = 0;
    std::size_t i_ = 0;
  };

  std::size_t size() const { return consecutive() ? run_count_ : list_.size(); }
  bool empty() const { return size() == 0; }
  std::uint32_t operator[](std::size_t i) const {
    return consecutive() ? run_first_ + static_cast<std::uint32_t>(i) : list_[i];
  }
  const_iterator begin() const { return {consecutive() ? nullptr : list_.data(), run_first_, 0}; }
  const_iterator end() const { return {nullptr, 0, size()}; }

  void insert(std::size_t at, std::uint32_t elem) { insert_run(at, elem, 1); }
  // Inserts the ids first, first + 1, ..., first + count - 1 at `at`.
  void insert_run(std::size_t at, std::uint32_t first, std::uint32_t count) {
    if (count == 0) return;
    if (consecutive()) {
      if (run_count_ == 0) {
        run_first_ = first;
        run_count_ = count;
        return;
      }
      if (at == run_count_ && first == run_first_ + run_count_) {
        run_count_ += count;
        return;
      }
      spell_out();
    }
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(at), count, 0);
    for (std::uint32_t i = 0; i < count; ++i) list_[at + i] = first + i;
  }
  void push_back(std::uint32_t elem) { insert(size(), elem); }
  void erase(std::size_t at) {
    if (consecutive()) {
      if (at + 1 == run_count_) {
        --run_count_;
        return;
      }
      if (at == 0) {
        ++run_first_;
        --run_count_;
        return;
      }
      spell_out();
    }
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // Keeps the first `n` ids.
  void truncate(std::size_t n) {
    if (consecutive()) {
      run_count_ = std::min(run_count_, static_cast<std::uint32_t>(n));
    } else {
      list_.resize(std::min(list_.size(), n));
    }
  }

 private:
  // With an empty list the ids are the range; a list, once made, holds them all.
  bool consecutive() const { return list_.empty(); }
  void spell_out() {
    list_.resize(run_count_);
    for (std::uint32_t i = 0; i < run_count_; ++i) list_[i] = run_first_ + i;
    run_count_ = 0;
  }

  std::vector<std::uint32_t> list_;
  std::uint32_t run_first_ = 0;
  std::uint32_t run_count_ = 0;
};

class Sequence {
 public:
  static constexpr std::uint32_t kLeafMax = 64;
  static constexpr std::uint32_t kNone = UINT32_MAX;

  struct Leaf {
    ElemList elems;
    std::uint32_t visible = 0;
  };

  std::uint64_t visible() const { return total_visible_; }
  std::size_t leaf_count() const { return indexed() ? index_->order.size() : 1; }
  const Leaf& leaf_at(std::size_t order_index) const { return leaf(leaf_id_at(order_index)); }
  std::uint32_t leaf_id_at(std::size_t order_index) const {
    return indexed() ? index_->order[order_index] : 0;
  }
  std::uint32_t leaf_order(std::uint32_t leaf_id) const {
    return indexed() ? index_->leaf_pos[leaf_id] : 0;
  }
  const Leaf& leaf(std::uint32_t leaf_id) const {
    return leaf_id == 0 ? first_ : index_->more[leaf_id - 1];
  }

  // Inserts `elem` at index `offset` inside leaf `leaf_id`. `leaf_of` receives the leaf id
  // of every element whose leaf changed (including `elem`).
  template <class SetLeaf>
  void insert(std::uint32_t leaf_id, std::uint32_t offset, std::uint32_t elem, bool visible,
              SetLeaf&& set_leaf) {
    Leaf& l = leaf_mut(leaf_id);
    l.elems.insert(offset, elem);
    set_leaf(elem, leaf_id);
    if (visible) add_visible(leaf_id, 1);
    if (l.elems.size() > kLeafMax) split(leaf_id, set_leaf);
  }

  // Inserts the elements first, first + 1, ..., first + count - 1 in that order at index
  // `offset` inside leaf `leaf_id` (a pasted run). The run and the elements after it fill
  // that leaf and new leaves following it, so the order of leaves is renumbered once for the
  // run, not after every split. `set_leaf` as for insert().
  template <class SetLeaf>
  void insert_run(std::uint32_t leaf_id, std::uint32_t offset, std::uint32_t first,
                  std::uint32_t count, SetLeaf&& set_leaf) {
    if (leaf(leaf_id).elems.size() + count <= kLeafMax) {
      leaf_mut(leaf_id).elems.insert_run(offset, first, count);
      int visible = 0;
      for (std::uint32_t i = 0; i < count; ++i)
        visible += static_cast<int>(set_leaf(first + i, leaf_id));
      if (visible != 0) add_visible(leaf_id, visible);
      return;
    }
    // The run and the elements after it fill the leaf up to the bulk fill and new leaves after
    // it, so that typing on at either end does not split at once.
    constexpr std::size_t kFill = kLeafMax * 3 / 4;
    Index& ix = index_leaves();
    const std::uint32_t old_visible = leaf(leaf_id).visible;
    std::vector<std::uint32_t> tail(leaf(leaf_id).elems.begin() + offset,
                                    leaf(leaf_id).elems.end());
    leaf_mut(leaf_id).elems.truncate(offset);
    std::vector<std::uint32_t> touched{leaf_id};
    auto place = [&](std::uint32_t e) {
      if (leaf(touched.back()).elems.size() >= kFill) touched.push_back(add_leaf());
      leaf_mut(touched.back()).elems.push_back(e);
    };
    for (std::uint32_t i = 0; i < count; ++i) place(first + i);
    for (const std::uint32_t e : tail) place(e);
    std::uint64_t now_visible = 0;
    for (const std::uint32_t id : touched) {
      Leaf& l = leaf_mut(id);
      l.visible = 0;
      for (const std::uint32_t e : l.elems) l.visible += set_leaf(e, id);
      now_visible += l.visible;
    }
    total_visible_ = total_visible_ + now_visible - old_visible;
    const std::size_t at = ix.leaf_pos[leaf_id] + 1;
    ix.order.insert(ix.order.begin() + static_cast<std::ptrdiff_t>(at), touched.begin() + 1,
                    touched.end());
    ix.leaf_pos.resize(leaf_total());
    for (std::size_t i = at; i < ix.order.size(); ++i)
      ix.leaf_pos[ix.order[i]] = static_cast<std::uint32_t>(i);
    ix.fen.resize(ix.order.size() + 1, 0);
    // The first leaf's count changed too: its node (1-based `at`) is stale with those after.
    ix.stale_from = std::min(ix.stale_from, at);
  }

  // Appends to the end while bulk loading; call finish_bulk() afterwards.
  void append(std::uint32_t elem, bool visible, std::uint32_t* leaf_out) {
    std::uint32_t last = leaf_id_at(leaf_count() - 1);
    if (leaf(last).elems.size() >= kLeafMax * 3 / 4) {
      Index& ix = index_leaves();
      last = add_leaf();
      ix.leaf_pos.push_back(static_cast<std::uint32_t>(ix.order.size()));
      ix.order.push_back(last);
    }
    Leaf& l = leaf_mut(last);
    l.elems.push_back(elem);
    if (visible) {
      ++l.visible;
      ++total_visible_;
    }
    *leaf_out = last;
  }
  // Recounts visibility of every leaf from a predicate and rebuilds the index.
  template <class IsVisible>
  void finish_bulk(IsVisible&& is_visible) {
    total_visible_ = 0;
    for (std::uint32_t id = 0; id < leaf_total(); ++id) {
      Leaf& l = leaf_mut(id);
      l.visible = 0;
      for (auto e : l.elems) l.visible += is_visible(e) ? 1 : 0;
      total_visible_ += l.visible;
    }
    rebuild_fenwick();
  }

  // Removes the element at `offset` in leaf `leaf_id` (used only to undo a local insert).
  void erase(std::uint32_t leaf_id, std::uint32_t offset, bool visible) {
    Leaf& l = leaf_mut(leaf_id);
    l.elems.erase(offset);
    if (visible) add_visible(leaf_id, -1);
  }

  void add_visible(std::uint32_t leaf_id, int delta) {
    leaf_mut(leaf_id).visible += delta;
    total_visible_ += delta;
    if (!indexed()) return;  // a lone leaf has no Fenwick tree
    // Stale nodes are recomputed from the leaves when settled.
    Index& ix = *index_;
    const std::size_t end = std::min(ix.fen.size(), ix.stale_from);
    for (std::size_t i = leaf_order(leaf_id) + 1; i < end; i += i & (~i + 1)) ix.fen[i] += delta;
  }

  bool settled() const { return !indexed() || index_->stale_from == kClean; }
  // Recomputes the Fenwick nodes made stale by splits.
  void settle() {
    if (!indexed()) return;
    Index& ix = *index_;
    for (std::size_t i = ix.stale_from; i < ix.fen.size(); ++i) {
      std::uint64_t v = leaf(ix.order[i - 1]).visible;
      const std::size_t low = i & (~i + 1);
      for (std::size_t k = 1; k < low; k <<= 1) v += ix.fen[i - k];  // i's children
      ix.fen[i] = v;
    }
    ix.stale_from = kClean;
  }

  // Order index of the leaf holding the n-th visible element (0-based) and the number of
  // visible elements before that leaf.
  std::pair<std::size_t, std::uint64_t> find_visible(std::uint64_t n) const {
    if (!indexed()) return {0, 0};
    const Index& ix = *index_;
    const std::size_t valid = std::min(ix.fen.size(), ix.stale_from);
    std::size_t pos = 0;
    std::uint64_t before = 0;
    std::size_t step = 1;
    while (step * 2 < valid) step *= 2;
    for (; step > 0; step >>= 1) {
      if (pos + step < valid && before + ix.fen[pos + step] <= n) {
        pos += step;
        before += ix.fen[pos];
      }
    }
    // Past the valid nodes, walk the leaves.
    while (pos + 1 < ix.order.size() && before + leaf_at(pos).visible <= n)
      before += leaf_at(pos++).visible;
    return {pos, before};  // pos is the 0-based order index
  }

  // Visible elements in leaves before order index `order_index`.
  std::uint64_t visible_before_leaf(std::size_t order_index) const {
    if (!indexed()) return 0;
    const Index& ix = *index_;
    std::size_t valid = std::min(order_index, ix.stale_from - 1);
    std::uint64_t s = 0;
    for (std::size_t i = valid; i > 0; i -= i & (~i + 1)) s += ix.fen[i];
    for (; valid < order_index; ++valid) s += leaf_at(valid).visible;
    return s;
  }

 private:
  template <class SetLeaf>
  void split(std::uint32_t leaf_id, SetLeaf&& set_leaf) {
    Index& ix = index_leaves();
    const std::uint32_t new_id = add_leaf();
    Leaf& l = leaf_mut(leaf_id);
    Leaf& n = leaf_mut(new_id);
    std::size_t half = l.elems.size() / 2;
    for (std::size_t i = half; i < l.elems.size(); ++i) n.elems.push_back(l.elems[i]);
    l.elems.truncate(half);
    std::uint32_t moved_visible = 0;
    for (auto e : n.elems) moved_visible += set_leaf(e, new_id);
    l.visible -= moved_visible;
    n.visible = moved_visible;
    std::size_t at = ix.leaf_pos[leaf_id] + 1;
    ix.order.insert(ix.order.begin() + at, new_id);
    ix.leaf_pos.push_back(0);
    for (std::size_t i = at; i < ix.order.size(); ++i)
      ix.leaf_pos[ix.order[i]] = static_cast<std::uint32_t>(i);
    // Nodes from the split leaf (1-based index `at`) on are stale.
    ix.fen.push_back(0);
    ix.stale_from = std::min(ix.stale_from, at);
  }

  static constexpr std::size_t kClean = SIZE_MAX;

  // What a sequence of more than one leaf needs besides its first leaf.
  struct Index {
    std::vector<Leaf> more;  // the leaves made after the first, in the order they were made
    std::vector<std::uint32_t> order;     // leaf ids in sequence order
    std::vector<std::uint32_t> leaf_pos;  // per leaf id, its place in `order`
    std::vector<std::uint64_t> fen;
    std::size_t stale_from = kClean;  // first Fenwick node (1-based) that is stale
  };

  bool indexed() const { return index_ != nullptr; }
  std::uint32_t leaf_total() const {
    return indexed() ? static_cast<std::uint32_t>(index_->more.size() + 1) : 1;
  }
  Leaf& leaf_mut(std::uint32_t leaf_id) {
    return leaf_id == 0 ? first_ : index_->more[leaf_id - 1];
  }
  // A new, empty leaf not yet placed in the order of leaves; returns its id. Needs the index.
  std::uint32_t add_leaf() {
    index_->more.emplace_back();
    return leaf_total() - 1;
  }
  // Builds the order of leaves and the Fenwick tree of a sequence that has had one leaf so far.
  Index& index_leaves() {
    if (!indexed()) {
      index_ = std::make_unique<Index>();
      index_->order.push_back(0);
      index_->leaf_pos.push_back(0);
      rebuild_fenwick();
    }
    return *index_;
  }

  void rebuild_fenwick() {
    if (!indexed()) return;
    Index& ix = *index_;
    ix.stale_from = kClean;
    ix.fen.assign(ix.order.size() + 1, 0);
    for (std::size_t i = 1; i < ix.fen.size(); ++i) {
      ix.fen[i] += leaf(ix.order[i - 1]).visible;
      std::size_t parent = i + (i & (~i + 1));
      if (parent < ix.fen.size()) ix.fen[parent] += ix.fen[i];
    }
  }

  Leaf first_;
  std::unique_ptr<Index> index_;  // none while there is one leaf
  std::uint64_t total_visible_ = 0;
};

}  // namespace automerge::detail
