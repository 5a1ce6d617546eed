// LEB128 readers and writers with the strictness the format asks for: shortest encodings
// only, 64-bit range, bounds checked. Readers record the first error and then return zeros,
// so decoding loops check `ok()` at their boundaries instead of after every field.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automerge/automerge.h"
#include "growing_table.h"

namespace automerge::detail {

// Writes `v` at `p` (room for 10 bytes) and returns the end.
inline std::uint8_t* put_uleb(std::uint8_t* p, std::uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<std::uint8_t>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<std::uint8_t>(v);
  return p;
}
inline std::uint8_t* put_sleb(std::uint8_t* p, std::int64_t v) {
  for (;;) {
    const std::uint8_t b = v & 0x7f;
    v >>= 7;  // arithmetic shift
    if ((v == 0 && !(b & 0x40)) || (v == -1 && (b & 0x40))) {
      *p++ = b;
      return p;
    }
    *p++ = b | 0x80;
  }
}

// An append-only byte buffer. It manages its own storage rather than wrapping a vector: a
// vector's insert and resize cost several times more than the copy itself for the few bytes
// most fields have, and nearly everything written is a field of a few bytes.
class Writer {
 public:
  Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void byte(std::uint8_t b) {
    if (size_ == cap_) grow(1);
    buf_[size_++] = b;
  }
  void uleb(std::uint64_t v) {
    if (v < 0x80 && size_ < cap_) {  // most fields: a short inline path for one byte
      buf_[size_++] = static_cast<std::uint8_t>(v);
      return;
    }
    uleb_long(v);
  }
  void uleb_long(std::uint64_t v) {
    if (cap_ - size_ < 10) grow(10);
    size_ = static_cast<std::size_t>(put_uleb(buf_ + size_, v) - buf_);
  }
  void sleb(std::int64_t v) {
    if (cap_ - size_ < 10) grow(10);
    size_ = static_cast<std::size_t>(put_sleb(buf_ + size_, v) - buf_);
  }
  void bytes(const void* data, std::size_t n) {
    if (n == 0) return;
    if (cap_ - size_ < n) grow(n);
    std::memcpy(buf_ + size_, data, n);
    size_ += n;
  }
  void bytes(std::string_view s) { bytes(s.data(), s.size()); }
  // Writes the first `n` (at most 8) of the 8 bytes at `eight`: one fixed-size copy for the
  // short values held inline, instead of a call per value.
  void short_bytes(const void* eight, std::size_t n) {
    if (cap_ - size_ < 8) grow(8);
    std::memcpy(buf_ + size_, eight, 8);
    size_ += n;
  }
  void prefixed(std::string_view s) {
    uleb(s.size());
    bytes(s);
  }
  // Room for at least `n` more bytes, written through the pointer returned and then counted
  // with `advance`: a field of a few bytes costs a store instead of a checked append.
  std::uint8_t* room(std::size_t n) {
    if (cap_ - size_ < n) grow(n);
    return buf_ + size_;
  }
  void advance(std::size_t n) { size_ += n; }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::uint8_t* data() const { return buf_; }
  std::uint8_t* data() { return buf_; }
  std::span<const std::uint8_t> view() const { return {buf_, size_}; }
  void clear() { size_ = 0; }
  void reserve(std::size_t n) {
    if (n > cap_) grow(n - size_);
  }
  // Sets the size; bytes past the old size are left unwritten for the caller to fill.
  void resize(std::size_t n) {
    if (n > cap_) grow(n - size_);
    size_ = n;
  }
  // The bytes written, leaving the writer empty.
  Bytes take() {
    Bytes out(buf_, buf_ + size_);
    size_ = 0;
    return out;
  }

 private:
  // Large buffers live in a mapping of their own, which grows by moving its pages rather than
  // copying them into fresh ones: a change of millions of ops writes columns of megabytes, and
  // faulting them in page by page would cost more than writing them.
  void grow(std::size_t more) {
    const std::size_t cap = std::max<std::size_t>({64, cap_ * 2, size_ + more});
    storage_.resize_for_overwrite(size_);  // what moving to a mapping must copy
    storage_.reserve(cap);
    buf_ = storage_.data();
    cap_ = storage_.capacity();
  }

  GrowingTable<std::uint8_t> storage_;  // its size is brought up to date when it grows
  std::uint8_t* buf_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
};

inline std::size_t uleb_size(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

inline std::size_t sleb_size(std::int64_t v) {
  std::size_t n = 1;
  for (;;) {
    std::uint8_t b = v & 0x7f;
    v >>= 7;
    if ((v == 0 && !(b & 0x40)) || (v == -1 && (b & 0x40))) return n;
    ++n;
  }
}

class Reader {
 public:
  Reader() = default;
  Reader(const std::uint8_t* p, std::size_t n) : p_(p), end_(p + n) {}
  explicit Reader(std::string_view s)
      : Reader(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()) {}

  // Starts over on `s`, without building a fresh reader (whose error holds a string).
  void reset(std::string_view s) {
    p_ = reinterpret_cast<const std::uint8_t*>(s.data());
    end_ = p_ + s.size();
    if (!ok_) {
      ok_ = true;
      error_ = Error{};
    }
  }
  bool ok() const { return ok_; }
  bool done() const { return p_ == end_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
  const std::uint8_t* pos() const { return p_; }
  const Error& error() const { return error_; }

  void fail(ErrorCode code, std::string message) {
    if (ok_) {
      ok_ = false;
      error_ = Error{code, std::move(message)};
    }
    p_ = end_;
  }

  std::uint8_t byte() {
    if (p_ == end_) {
      fail(ErrorCode::Truncated, "input ends unexpectedly");
      return 0;
    }
    return *p_++;
  }

  // Most numbers in the format fit one byte: that case is inlined, the rest is out of line.
  std::uint64_t uleb() {
    if (p_ != end_ && *p_ < 0x80) return *p_++;
    return uleb_long();
  }
  std::int64_t sleb() {
    if (p_ != end_ && *p_ < 0x80) {
      const std::uint8_t b = *p_++;
      return (b & 0x40) ? static_cast<std::int64_t>(b) - 0x80 : b;
    }
    return sleb_long();
  }

  // Reads n raw bytes; fails without reading when fewer remain.
  std::string_view take(std::uint64_t n) {
    if (n > remaining()) {
      fail_take(n);
      return {};
    }
    std::string_view s(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(n));
    p_ += n;
    return s;
  }

  std::string_view prefixed() { return take(uleb()); }

 private:
  [[gnu::noinline]] void fail_take(std::uint64_t n) {
    fail(ErrorCode::Truncated, "input ends inside a field of " + std::to_string(n) + " bytes");
  }

  [[gnu::noinline]] std::uint64_t uleb_long() {
    // Counters and lengths of a few thousands to a few millions take two or three bytes.
    if (end_ - p_ >= 3) {
      const std::uint64_t b0 = p_[0] & 0x7f, b1 = p_[1], b2 = p_[2];
      if (!(b1 & 0x80) && b1 != 0) {
        p_ += 2;
        return b0 | b1 << 7;
      }
      if ((b1 & 0x80) && !(b2 & 0x80) && b2 != 0) {
        p_ += 3;
        return b0 | (b1 & 0x7f) << 7 | b2 << 14;
      }
    }
    // With ten bytes at hand (the most a number takes), the first nine are read without
    // bounds checks; a number that reaches the tenth goes the checked way from its start.
    if (end_ - p_ >= 10) {
      std::uint64_t v = 0;
      for (unsigned i = 0; i < 9; ++i) {
        const std::uint8_t b = p_[i];
        v |= static_cast<std::uint64_t>(b & 0x7f) << (7 * i);
        if (!(b & 0x80)) {
          if (b == 0 && i > 0) {
            p_ += i + 1;
            fail(ErrorCode::MalformedColumn, "LEB128 number has an overlong encoding");
            return 0;
          }
          p_ += i + 1;
          return v;
        }
      }
    }
    std::uint64_t v = 0;
    unsigned shift = 0;
    for (;;) {
      if (p_ == end_) {
        fail(ErrorCode::Truncated, "input ends inside a LEB128 number");
        return 0;
      }
      std::uint8_t b = *p_++;
      if (shift == 63 && (b & 0x7e)) {
        fail(ErrorCode::MalformedColumn, "LEB128 number does not fit in 64 bits");
        return 0;
      }
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) {
        if (b == 0 && shift > 0) {
          fail(ErrorCode::MalformedColumn, "LEB128 number has an overlong encoding");
          return 0;
        }
        return v;
      }
      shift += 7;
      if (shift > 63) {
        fail(ErrorCode::MalformedColumn, "LEB128 number does not fit in 64 bits");
        return 0;
      }
    }
  }

  [[gnu::noinline]] std::int64_t sleb_long() {
    // Counter deltas of a few thousands to a few millions take two or three bytes; an
    // overlong form goes the general way, which refuses it.
    if (end_ - p_ >= 3) {
      const std::uint64_t b0 = p_[0] & 0x7f, b1 = p_[1], b2 = p_[2];
      if (!(b1 & 0x80)) {
        if (!((b1 == 0 && !(b0 & 0x40)) || (b1 == 0x7f && (b0 & 0x40)))) {
          p_ += 2;
          const std::uint64_t v = b0 | b1 << 7;
          return static_cast<std::int64_t>((b1 & 0x40) ? v | ~std::uint64_t{0} << 14 : v);
        }
      } else if (!(b2 & 0x80)) {
        if (!((b2 == 0 && !(b1 & 0x40)) || (b2 == 0x7f && (b1 & 0x40)))) {
          p_ += 3;
          const std::uint64_t v = b0 | (b1 & 0x7f) << 7 | b2 << 14;
          return static_cast<std::int64_t>((b2 & 0x40) ? v | ~std::uint64_t{0} << 21 : v);
        }
      }
    }
    // As in uleb_long: the first nine bytes without bounds checks when ten are at hand.
    if (end_ - p_ >= 10) {
      std::uint64_t v = 0;
      std::uint8_t prev = 0;
      for (unsigned i = 0; i < 9; ++i) {
        const std::uint8_t b = p_[i];
        v |= static_cast<std::uint64_t>(b & 0x7f) << (7 * i);
        if (!(b & 0x80)) {
          p_ += i + 1;
          if (i > 0 && ((b == 0 && !(prev & 0x40)) || (b == 0x7f && (prev & 0x40)))) {
            fail(ErrorCode::MalformedColumn, "LEB128 number has an overlong encoding");
            return 0;
          }
          if (b & 0x40) v |= ~std::uint64_t{0} << (7 * (i + 1));
          return static_cast<std::int64_t>(v);
        }
        prev = b;
      }
    }
    std::uint64_t v = 0;
    unsigned shift = 0;
    std::uint8_t prev = 0;
    for (;;) {
      if (p_ == end_) {
        fail(ErrorCode::Truncated, "input ends inside a LEB128 number");
        return 0;
      }
      std::uint8_t b = *p_++;
      if (shift == 63) {
        // Only the sign bit may remain: 0x00 or 0x7f.
        if (b != 0x00 && b != 0x7f) {
          fail(ErrorCode::MalformedColumn, "LEB128 number does not fit in 64 bits");
          return 0;
        }
      }
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      shift += 7;
      if (!(b & 0x80)) {
        if (shift > 7 && ((b == 0 && !(prev & 0x40)) || (b == 0x7f && (prev & 0x40)))) {
          fail(ErrorCode::MalformedColumn, "LEB128 number has an overlong encoding");
          return 0;
        }
        if (shift < 64 && (b & 0x40)) v |= ~std::uint64_t{0} << shift;
        return static_cast<std::int64_t>(v);
      }
      prev = b;
      if (shift > 63) {
        fail(ErrorCode::MalformedColumn, "LEB128 number does not fit in 64 bits");
        return 0;
      }
    }
  }

  const std::uint8_t* p_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool ok_ = true;
  Error error_{};
};

}  // namespace automerge::detail
