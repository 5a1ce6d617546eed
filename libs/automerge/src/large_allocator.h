// Storage for the large tables (ops, changes, their indexes). Allocations from 2 MiB up are
// mapped directly: they go back to the system when freed instead of staying behind in the heap
// as the tables grow.
//
// The tables are not advised for transparent huge pages. On a virtual machine that hands freed
// memory back to its host, a fresh huge page is the memory most likely to have been handed back,
// and zeroing it waits on the host page by page: applying the change chunks of a 260,000-change
// history took 250-300 ms instead of 160-180 ms right after another process had freed its
// memory, and loading 110-140 ms instead of 80-95 ms. Small pages come from memory the system
// still holds.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace automerge::detail {

namespace large_allocation {

inline constexpr std::size_t kThreshold = std::size_t{2} << 20;
inline constexpr std::size_t kPage = 4096;

inline std::size_t mapped_length(std::size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

inline void* allocate(std::size_t bytes) {
#if defined(MAP_ANONYMOUS)
  if (bytes >= kThreshold) {
    void* p = mmap(nullptr, mapped_length(bytes), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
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

// Reserves room for `n` elements, at least doubling the capacity: many small batches in a row
// must not copy a table once each. Tables sized at once this way (load, batches) fill their
// room in one pass.
template <class Vector>
void reserve_large(Vector& v, std::size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(std::max(n, v.capacity() * 2));
}

}  // namespace automerge::detail
