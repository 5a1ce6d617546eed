// Change hash -> index into a table of records that carry a `hash`, open addressing over a flat
// array. The full hash lives in the records; slots keep only a prefix for the probe and the
// index, so the table costs 8 bytes a slot however large the records are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "automerge/automerge.h"
#include "large_allocator.h"

namespace automerge::detail {

inline constexpr std::uint32_t kNone = UINT32_MAX;

template <class Records>
class HashIndex {
 public:
  explicit HashIndex(const Records& records) : records_(records) {}
  std::uint32_t get(const ChangeHash& h) const {
    if (slots_.empty()) return kNone;
    std::uint32_t p = prefix(h);
    for (std::size_t i = p & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.index == kNone) return kNone;
      if (s.prefix == p && records_[s.index].hash == h) return s.index;
    }
  }
  bool contains(const ChangeHash& h) const { return get(h) != kNone; }
  std::uint32_t at(const ChangeHash& h) const { return get(h); }
  // Adds the record at `index` (its hash must be set); false when the hash is present.
  bool insert(std::uint32_t index) {
    if ((size_ + 1) * 2 > slots_.size()) grow(std::max<std::size_t>(16, slots_.size() * 2));
    const ChangeHash& h = records_[index].hash;
    std::uint32_t p = prefix(h);
    for (std::size_t i = p & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.index == kNone) {
        s = {p, index};
        ++size_;
        return true;
      }
      if (s.prefix == p && records_[s.index].hash == h) return false;
    }
  }
  // Brings the slot where `h` would start probing into the cache: inserting many records in a
  // row, each a random slot of a large table, otherwise waits on memory once per record.
  void prefetch(const ChangeHash& h) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[prefix(h) & mask_], 1);
  }
  void reserve(std::size_t n) {
    std::size_t cap = 16;
    while (cap < n * 2) cap *= 2;
    if (cap > slots_.size()) grow(cap);
  }
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::uint32_t prefix = 0;
    std::uint32_t index = kNone;
  };
  static std::uint32_t prefix(const ChangeHash& h) {
    std::uint32_t v;
    std::memcpy(&v, h.data(), 4);
    return v;
  }
  void grow(std::size_t cap) {
    LargeVector<Slot> old = std::move(slots_);
    slots_.reserve(cap);
    slots_.assign(cap, Slot{});
    mask_ = cap - 1;
    for (auto& s : old) {
      if (s.index == kNone) continue;
      for (std::size_t i = s.prefix & mask_;; i = (i + 1) & mask_) {
        if (slots_[i].index == kNone) {
          slots_[i] = s;
          break;
        }
      }
    }
  }
  const Records& records_;
  LargeVector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace automerge::detail
