// Backing large tables with transparent huge pages. Loading a big document fills tens of
// megabytes of fresh memory; with 4 KiB pages the page faults alone cost as much as the
// decoding. The advice is only a hint: where huge pages are unavailable nothing changes.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "large_allocator.h"

namespace automerge::detail {

// Advises huge pages for the 2 MiB-aligned part of [p, p + bytes) when it is large enough.
inline void advise_huge_pages(const void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (bytes < kHuge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

// Reserves room for `n` elements and advises huge pages for the whole buffer. A LargeVector's
// large buffers are mappings of whole huge pages, so its last, partly used page is advised too.
// Growth is geometric: many small batches in a row must not copy the table once each.
template <class Vector>
void reserve_large(Vector& v, std::size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(std::max(n, v.capacity() * 2));
  if constexpr (requires { v.advise_huge_pages(); }) {
    v.advise_huge_pages();
    return;
  }
  std::size_t bytes = v.capacity() * sizeof(typename Vector::value_type);
  if constexpr (requires { typename Vector::allocator_type; }) {
    if constexpr (std::is_same_v<typename Vector::allocator_type,
                                 LargeAllocator<typename Vector::value_type>>) {
      if (bytes >= large_allocation::kThreshold) bytes = large_allocation::mapped_length(bytes);
    }
  }
  advise_huge_pages(v.data(), bytes);
}

}  // namespace automerge::detail
