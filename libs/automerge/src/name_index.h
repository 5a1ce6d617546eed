// Map keys and mark names -> their ids. A document may hold hundreds of thousands of keys (one
// per block of a long text): a node-based hash map would store each name a second time, in a
// node of its own, and chase a pointer per lookup. This table is open-addressed and holds only
// ids and hash bits; the names themselves stay in the caller's table, compared on a hash match.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace automerge::detail {

class NameIndex {
 public:
  static constexpr std::uint32_t kAbsent = UINT32_MAX;

  static std::uint32_t hash(std::string_view s) {
    const std::size_t h = std::hash<std::string_view>{}(s);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }

  // The id of `s` (whose hash is `h`) among `names`, kAbsent if it has none.
  std::uint32_t find(std::string_view s, std::uint32_t h,
                     const std::vector<std::string>& names) const {
    if (slots_.empty()) return kAbsent;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.id == kAbsent) return kAbsent;
      if (slot.hash == h && names[slot.id] == s) return slot.id;
    }
  }

  // Adds id `id` for a name with hash `h` that has none yet.
  void insert(std::uint32_t h, std::uint32_t id) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    place(h, id);
    ++count_;
  }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t id = kAbsent;
  };

  void place(std::uint32_t h, std::uint32_t id) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (slots_[i].id != kAbsent) i = (i + 1) & mask;
    slots_[i] = {h, id};
  }
  void grow() {
    std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.id != kAbsent) place(slot.hash, slot.id);
  }

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  std::size_t count_ = 0;
};

}  // namespace automerge::detail
