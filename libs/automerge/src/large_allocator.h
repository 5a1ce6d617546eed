// Storage for the large tables (ops, changes, their indexes). Allocations from
// 2 MiB up are mapped directly: they go back to the system when freed instead of staying behind
// in the heap as the tables grow, and they start on a 2 MiB boundary, so a bulk load that sizes
// a table at once can advise huge pages for all of it (see reserve_large: filling tens of
// megabytes one 4 KiB page fault at a time can cost as much as the work that fills them). Tables
// that grow bit by bit are not advised: a huge page is resident as a whole once touched.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace automerge::detail {

namespace large_allocation {

inline constexpr std::size_t kHuge = std::size_t{2} << 20;
inline constexpr std::size_t kThreshold = std::size_t{2} << 20;

inline std::size_t mapped_length(std::size_t bytes) { return (bytes + kHuge - 1) & ~(kHuge - 1); }

inline void* allocate(std::size_t bytes) {
#if defined(MAP_ANONYMOUS)
  if (bytes >= kThreshold) {
    // Over-map by one huge page, then trim to a 2 MiB aligned start.
    const std::size_t length = mapped_length(bytes);
    void* p =
        mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto raw = reinterpret_cast<std::uintptr_t>(p);
    const auto start = (raw + kHuge - 1) & ~(kHuge - 1);
    if (start > raw) munmap(p, start - raw);
    if (const auto tail = raw + length + kHuge - (start + length); tail > 0)
      munmap(reinterpret_cast<void*>(start + length), tail);
    return reinterpret_cast<void*>(start);
  }
#endif
  return ::operator new(bytes);
}

inline void deallocate(void* p, std::size_t bytes) {
#if defined(MAP_ANONYMOUS)
  if (bytes >= kThreshold) {
    munmap(p, mapped_length(bytes));
    return;
  }
#endif
  ::operator delete(p);
}

}  // namespace large_allocation

template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(large_allocation::allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { large_allocation::deallocate(p, n * sizeof(T)); }
  friend bool operator==(const LargeAllocator&, const LargeAllocator&) { return true; }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace automerge::detail
