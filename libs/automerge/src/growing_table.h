// A vector of trivially copyable records for the tables that grow with the document (ops, their
// links, changes). A std::vector copies its elements into a fresh buffer whenever it grows: for
// a table of hundreds of megabytes that is a full copy plus faulting in the new buffer page by
// page, and it was most of the cost of applying and loading changes of many ops. This table
// lives in a memory mapping once it is large and grows with mremap, which moves the pages
// instead of copying them; small tables use the heap (realloc).
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "large_allocator.h"

namespace automerge::detail {

template <class T>
class GrowingTable {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  GrowingTable() = default;
  GrowingTable(const GrowingTable&) = delete;
  GrowingTable& operator=(const GrowingTable&) = delete;
  GrowingTable(GrowingTable&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)),
        size_(std::exchange(o.size_, 0)),
        capacity_(std::exchange(o.capacity_, 0)),
        mapped_(std::exchange(o.mapped_, 0)) {}
  GrowingTable& operator=(GrowingTable&& o) noexcept {
    if (this != &o) {
      release();
      data_ = std::exchange(o.data_, nullptr);
      size_ = std::exchange(o.size_, 0);
      capacity_ = std::exchange(o.capacity_, 0);
      mapped_ = std::exchange(o.mapped_, 0);
    }
    return *this;
  }
  ~GrowingTable() { release(); }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void reserve(std::size_t n) {
    if (n > capacity_) grow_to(n);
  }
  void push_back(const T& v) {
    if (size_ == capacity_) grow_to(std::max<std::size_t>(16, capacity_ * 2));
    new (data_ + size_) T(v);
    ++size_;
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) grow_to(std::max<std::size_t>(16, capacity_ * 2));
    T* p = new (data_ + size_) T{std::forward<Args>(args)...};
    ++size_;
    return *p;
  }
  void append(std::span<const T> values) {
    if (size_ + values.size() > capacity_) grow_to(std::max(size_ + values.size(), capacity_ * 2));
    if (!values.empty()) std::memcpy(data_ + size_, values.data(), values.size() * sizeof(T));
    size_ += values.size();
  }
  // Gives back the room past the size.
  void shrink_to_fit() {
    if (size_ == 0)
      release();
    else if (size_ < capacity_)
      grow_to(size_);
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }
  // Sets the size, leaving the records past the old size unwritten for the caller to fill.
  void resize_for_overwrite(std::size_t n) {
    if (n > capacity_) grow_to(std::max(n, capacity_ * 2));
    size_ = n;
  }
  // Shrinking keeps the storage; growing value-initialises the new records.
  void resize(std::size_t n) {
    if (n > capacity_) grow_to(std::max(n, capacity_ * 2));
    for (std::size_t i = size_; i < n; ++i) new (data_ + i) T();
    size_ = n;
  }

 private:
  // From this size on the table is a mapping of its own.
  static constexpr std::size_t kMapFrom = std::size_t{1} << 20;

  void grow_to(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMapFrom && mapped_ == 0) {
      void* p = std::realloc(static_cast<void*>(data_), bytes);
      if (!p) throw std::bad_alloc();
      data_ = static_cast<T*>(p);
      capacity_ = n;
      return;
    }
    const std::size_t length = large_allocation::mapped_length(bytes);
    void* p = nullptr;
    if (mapped_ == 0) {
      p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      if (size_ > 0) std::memcpy(p, static_cast<void*>(data_), size_ * sizeof(T));
      std::free(static_cast<void*>(data_));
    } else {
      p = mremap(static_cast<void*>(data_), mapped_, length, MREMAP_MAYMOVE);
      if (p == MAP_FAILED) throw std::bad_alloc();
    }
    data_ = static_cast<T*>(p);
    mapped_ = length;
    capacity_ = length / sizeof(T);
  }
  void release() {
    if (mapped_ != 0)
      munmap(static_cast<void*>(data_), mapped_);
    else
      std::free(static_cast<void*>(data_));
    data_ = nullptr;
    size_ = capacity_ = mapped_ = 0;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t mapped_ = 0;  // length of the mapping, 0 while on the heap
};

}  // namespace automerge::detail
