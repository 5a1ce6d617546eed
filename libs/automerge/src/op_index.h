// Op id -> op index for one actor. An actor's ops mostly sit in the op table in counter order
// one after another (a change's ops are added together, and a replica's own changes follow each
// other), so the index keeps runs: counters c..c+len-1 are ops op..op+len-1. Typing a long text
// is one run instead of an entry per op.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "growing_table.h"
#include "hash_index.h"

namespace automerge::detail {

class OpIndex {
 public:
  // Adds op `op` with counter `counter`, which must exceed every counter already present.
  void append(std::uint64_t counter, std::uint32_t op) {
    if (!runs_.empty()) {
      Run& last = runs_.back();
      if (counter == last.counter + last.len && op == last.op + last.len) {
        ++last.len;
        return;
      }
    }
    runs_.push_back({counter, op, 1});
  }
  // Makes room for `runs` runs in all (a load counts them first: growing by doubling would
  // copy the index and leave up to half of it unused).
  void reserve(std::size_t runs) { runs_.reserve(runs); }
  // Removes the op with the highest counter.
  void pop_back() {
    if (--runs_.back().len == 0) runs_.pop_back();
  }
  // Builds the index from (counter, op) pairs sorted by counter, without duplicates.
  void assign(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& sorted) {
    runs_.clear();
    for (auto& [counter, op] : sorted) append(counter, op);
    runs_.shrink_to_fit();
  }

  // The op with `counter`, kNone if absent.
  std::uint32_t find(std::uint64_t counter) const {
    if (runs_.empty()) return kNone;
    // Most lookups hit recent ops: check the last run before searching.
    auto it = runs_.end() - 1;
    if (counter < it->counter) {
      it = std::upper_bound(runs_.begin(), runs_.end(), counter,
                            [](std::uint64_t c, const Run& r) { return c < r.counter; });
      if (it == runs_.begin()) return kNone;
      --it;
    }
    const std::uint64_t k = counter - it->counter;
    return k < it->len ? it->op + static_cast<std::uint32_t>(k) : kNone;
  }

  // Calls f(op) for the ops with counters first .. first + n - 1, which must all be present.
  // `cursor` (any value at first) remembers where the run of the last call was: a walk over
  // the changes in counter order, as a load makes, then finds each next run a step or two on
  // instead of searching an index of perhaps one run per op.
  template <class F>
  void for_each(std::uint64_t first, std::size_t n, F&& f, std::size_t* cursor = nullptr) const {
    if (n == 0) return;
    constexpr std::size_t kSteps = 8;
    std::size_t at = runs_.size();
    if (cursor && *cursor < runs_.size() && runs_[*cursor].counter <= first) {
      at = *cursor;
      for (std::size_t step = 0; at + 1 < runs_.size() && runs_[at + 1].counter <= first; ++at)
        if (++step > kSteps) {
          at = runs_.size();  // far ahead: search
          break;
        }
    }
    if (at == runs_.size()) {
      const auto found =
          std::upper_bound(runs_.begin(), runs_.end(), first,
                           [](std::uint64_t c, const Run& r) { return c < r.counter; });
      at = static_cast<std::size_t>(found - runs_.begin()) - 1;
    }
    if (cursor) *cursor = at;
    auto it = runs_.begin() + static_cast<std::ptrdiff_t>(at);
    std::uint64_t k = first - it->counter;
    for (std::size_t i = 0; i < n; ++i) {
      if (k == it->len) {
        ++it;
        k = 0;
      }
      f(it->op + static_cast<std::uint32_t>(k));
      ++k;
    }
  }

 private:
  struct Run {
    std::uint64_t counter;
    std::uint32_t op;
    std::uint32_t len;
  };
  GrowingTable<Run> runs_;  // grows without copying: an actor editing among others has many runs
};

}  // namespace automerge::detail
