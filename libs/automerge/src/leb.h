// LEB128 readers and writers with the strictness the format asks for: shortest encodings
// only, 64-bit range, bounds checked. Readers record the first error and then return zeros,
// so decoding loops check `ok()` at their boundaries instead of after every field.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "automerge/automerge.h"

namespace automerge::detail {

class Writer {
 public:
  void byte(std::uint8_t b) { out_.push_back(b); }
  void uleb(std::uint64_t v) {
    do {
      std::uint8_t b = v & 0x7f;
      v >>= 7;
      if (v != 0) b |= 0x80;
      out_.push_back(b);
    } while (v != 0);
  }
  void sleb(std::int64_t v) {
    for (;;) {
      std::uint8_t b = v & 0x7f;
      v >>= 7;  // arithmetic shift
      bool done = (v == 0 && !(b & 0x40)) || (v == -1 && (b & 0x40));
      if (!done) b |= 0x80;
      out_.push_back(b);
      if (done) return;
    }
  }
  void bytes(const void* data, std::size_t n) {
    auto p = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
  }
  void bytes(std::string_view s) { bytes(s.data(), s.size()); }
  void prefixed(std::string_view s) {
    uleb(s.size());
    bytes(s);
  }
  std::size_t size() const { return out_.size(); }
  Bytes& data() { return out_; }
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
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

  std::uint64_t uleb() {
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

  std::int64_t sleb() {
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

  // Reads n raw bytes; fails without reading when fewer remain.
  std::string_view take(std::uint64_t n) {
    if (n > remaining()) {
      fail(ErrorCode::Truncated, "input ends inside a field of " + std::to_string(n) + " bytes");
      return {};
    }
    std::string_view s(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(n));
    p_ += n;
    return s;
  }

  std::string_view prefixed() { return take(uleb()); }

 private:
  const std::uint8_t* p_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool ok_ = true;
  Error error_{};
};

}  // namespace automerge::detail
