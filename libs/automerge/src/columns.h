// Column encodings: run-length (for unsigned, signed and string values, with nulls), delta,
// boolean and the value metadata/raw pair. Encoders produce the canonical form the reference
// writes (lone values as one-element literal runs, equal neighbours as runs), so re-encoding
// what we decoded gives the same bytes and the same hashes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "leb.h"

namespace automerge::detail {

// ---- encoders -------------------------------------------------------------------------------

template <class T>
struct RleTraits;
template <>
struct RleTraits<std::uint64_t> {
  static void write(Writer& w, std::uint64_t v) { w.uleb(v); }
};
template <>
struct RleTraits<std::int64_t> {
  static void write(Writer& w, std::int64_t v) { w.sleb(v); }
};
template <>
struct RleTraits<std::string_view> {
  static void write(Writer& w, std::string_view v) { w.prefixed(v); }
};

template <class T>
class RleEncoder {
 public:
  // Values that continue a run (most of a document's) take the inline path.
  [[gnu::always_inline]] void append(const T& v) {
    if (state_ == State::Run && last_ == v) [[likely]] {
      ++count_;
      return;
    }
    append_slow(v);
  }
  void append_slow(const T& v) {
    switch (state_) {
      case State::Empty:
        state_ = State::Lone;
        last_ = v;
        break;
      case State::Nulls:
        flush();
        state_ = State::Lone;
        last_ = v;
        break;
      case State::Lone:
        if (last_ == v) {
          state_ = State::Run;
          count_ = 2;
        } else {
          literal_.push_back(last_);
          last_ = v;
          state_ = State::Literal;
        }
        break;
      case State::Run:
        if (last_ == v) {
          ++count_;
        } else {
          flush();
          state_ = State::Lone;
          last_ = v;
        }
        break;
      case State::Literal:
        if (last_ == v) {
          flush_literal();
          state_ = State::Run;
          count_ = 2;
        } else {
          literal_.push_back(last_);
          last_ = v;
        }
        break;
    }
    any_value_ = true;
  }
  void append_null() {
    if (state_ == State::Nulls) {
      ++count_;
      return;
    }
    flush();
    state_ = State::Nulls;
    count_ = 1;
  }
  // `n` appends of `v` (of a null) at once, with the same bytes: after two equal values the
  // encoder holds a run of them, which further ones only lengthen.
  void append_repeat(const T& v, std::uint64_t n) {
    if (n == 0) return;
    append(v);
    if (n == 1) return;
    append(v);
    count_ += n - 2;
  }
  void append_null_repeat(std::uint64_t n) {
    if (n == 0) return;
    append_null();
    count_ += n - 1;
  }
  void append(const std::optional<T>& v) {
    if (v)
      append(*v);
    else
      append_null();
  }
  // Whether anything other than nulls was appended.
  bool any_value() const { return any_value_; }
  void finish(Writer& w) {
    flush();
    w.bytes(out_.data(), out_.size());
  }
  Bytes finish() {
    flush();
    return out_.take();
  }
  // Flushes and exposes the encoded bytes; reset() clears them for reuse, keeping capacity.
  std::span<const std::uint8_t> flushed() {
    flush();
    return out_.view();
  }
  void reset() {
    state_ = State::Empty;
    count_ = 0;
    literal_.clear();
    out_.clear();
    any_value_ = false;
  }

 private:
  enum class State { Empty, Nulls, Lone, Run, Literal };
  void flush_literal() {
    // Writes the literal run collected so far (without last_).
    if (!literal_.empty()) {
      out_.sleb(-static_cast<std::int64_t>(literal_.size()));
      for (auto& x : literal_) RleTraits<T>::write(out_, x);
      literal_.clear();
    }
  }
  void flush() {
    switch (state_) {
      case State::Empty:
        break;
      case State::Nulls:
        out_.sleb(0);
        out_.uleb(count_);
        break;
      case State::Lone:
        out_.sleb(-1);
        RleTraits<T>::write(out_, last_);
        break;
      case State::Run:
        out_.sleb(static_cast<std::int64_t>(count_));
        RleTraits<T>::write(out_, last_);
        break;
      case State::Literal:
        literal_.push_back(last_);
        flush_literal();
        break;
    }
    state_ = State::Empty;
    count_ = 0;
  }

  State state_ = State::Empty;
  T last_{};
  std::uint64_t count_ = 0;
  std::vector<T> literal_;
  Writer out_;
  bool any_value_ = false;
};

class DeltaEncoder {
 public:
  void append(std::uint64_t v) {
    rle_.append(static_cast<std::int64_t>(v - prev_));
    prev_ = v;
  }
  void append_null() { rle_.append_null(); }
  // Appends v, v + 1, ..., v + n - 1.
  void append_consecutive(std::uint64_t v, std::uint64_t n) {
    if (n == 0) return;
    append(v);
    rle_.append_repeat(1, n - 1);
    prev_ = v + n - 1;
  }
  void append(const std::optional<std::uint64_t>& v) {
    if (v)
      append(*v);
    else
      append_null();
  }
  bool any_value() const { return rle_.any_value(); }
  Bytes finish() { return rle_.finish(); }
  std::span<const std::uint8_t> flushed() { return rle_.flushed(); }
  void reset() {
    rle_.reset();
    prev_ = 0;
  }

 private:
  RleEncoder<std::int64_t> rle_;
  std::uint64_t prev_ = 0;
};

class BoolEncoder {
 public:
  void append(bool v) {
    if (v != current_) {
      out_.uleb(count_);
      current_ = v;
      count_ = 0;
    }
    ++count_;
    any_true_ |= v;
    any_ = true;
  }
  void append_repeat(bool v, std::uint64_t n) {
    if (n == 0) return;
    append(v);
    count_ += n - 1;
  }
  bool any_true() const { return any_true_; }
  Bytes finish() {
    if (any_) out_.uleb(count_);
    any_ = false;
    count_ = 0;
    return out_.take();
  }
  std::span<const std::uint8_t> flushed() {
    if (any_) out_.uleb(count_);
    any_ = false;
    count_ = 0;
    return out_.view();
  }
  void reset() {
    out_.clear();
    current_ = false;
    count_ = 0;
    any_true_ = false;
    any_ = false;
  }

 private:
  Writer out_;
  bool current_ = false;
  std::uint64_t count_ = 0;
  bool any_true_ = false;
  bool any_ = false;
};

// ---- decoders -------------------------------------------------------------------------------

// Run-length decoder over one of uleb/sleb/string values. `next` returns false at the end of
// the column or on error (check reader().ok()).
template <class T>
class RleDecoder {
 public:
  RleDecoder() = default;
  explicit RleDecoder(std::string_view data) : r_(data) {}

  // Returns false when the column is exhausted; sets `is_null` for null entries. Entries
  // inside a run (most of them in a document) take the inline path.
  [[gnu::always_inline]] bool next(T& value, bool& is_null) {
    if (remaining_ != 0 && mode_ != Mode::Literal) [[likely]] {
      --remaining_;
      is_null = mode_ == Mode::Null;
      if (!is_null) value = value_;
      return true;
    }
    return next_slow(value, is_null);
  }
  // Reads an entry that must exist; a missing entry reads as null.
  [[gnu::always_inline]] std::optional<T> next_opt() {
    if (remaining_ != 0 && mode_ != Mode::Literal) [[likely]] {
      --remaining_;
      if (mode_ == Mode::Null) return std::nullopt;
      return value_;
    }
    if (remaining_ == 0 && r_.done()) return std::nullopt;  // past the end, or an absent column
    T v{};
    bool null = true;
    if (!next_slow(v, null) || null) return std::nullopt;
    return v;
  }
  bool done() const { return remaining_ == 0 && r_.done(); }
  Reader& reader() { return r_; }

 private:
  enum class Mode { Run, Literal, Null };
  [[gnu::noinline]] bool next_slow(T& value, bool& is_null) {
    if (remaining_ == 0) {
      if (r_.done() || !r_.ok()) return false;
      std::int64_t n = r_.sleb();
      if (!r_.ok()) return false;
      if (n > 0) {
        mode_ = Mode::Run;
        remaining_ = static_cast<std::uint64_t>(n);
        value_ = read_value();
      } else if (n < 0) {
        mode_ = Mode::Literal;
        remaining_ = n == INT64_MIN ? (std::uint64_t{1} << 63) : static_cast<std::uint64_t>(-n);
      } else {
        mode_ = Mode::Null;
        remaining_ = r_.uleb();
        if (remaining_ == 0) {
          r_.fail(ErrorCode::MalformedColumn, "run-length column has an empty null run");
        }
      }
      if (!r_.ok()) return false;
    }
    --remaining_;
    switch (mode_) {
      case Mode::Run:
        value = value_;
        is_null = false;
        break;
      case Mode::Literal:
        value = read_value();
        is_null = false;
        if (!r_.ok()) return false;
        break;
      case Mode::Null:
        is_null = true;
        break;
    }
    return true;
  }
  T read_value() {
    if constexpr (std::is_same_v<T, std::uint64_t>) {
      return r_.uleb();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      return r_.sleb();
    } else {
      return r_.prefixed();
    }
  }
  Reader r_;
  Mode mode_ = Mode::Null;
  std::uint64_t remaining_ = 0;
  T value_{};

 public:
  // Starts over on another column (decoders are reused from change to change).
  void reset(std::string_view data) {
    r_.reset(data);
    mode_ = Mode::Null;
    remaining_ = 0;
    value_ = T{};
  }
};

class DeltaDecoder {
 public:
  DeltaDecoder() = default;
  explicit DeltaDecoder(std::string_view data) : rle_(data) {}
  [[gnu::always_inline]] std::optional<std::uint64_t> next_opt() {
    std::int64_t d = 0;
    bool null = true;
    if (!rle_.next(d, null) || null) return std::nullopt;
    prev_ += static_cast<std::uint64_t>(d);
    return prev_;
  }
  bool done() const { return rle_.done(); }
  Reader& reader() { return rle_.reader(); }

 private:
  RleDecoder<std::int64_t> rle_;
  std::uint64_t prev_ = 0;

 public:
  void reset(std::string_view data) {
    rle_.reset(data);
    prev_ = 0;
  }
};

class BoolDecoder {
 public:
  BoolDecoder() = default;
  explicit BoolDecoder(std::string_view data) : r_(data) {}
  // Past the end of the column every entry reads as false.
  [[gnu::always_inline]] bool next() {
    if (remaining_ != 0) [[likely]] {
      --remaining_;
      return current_;
    }
    return next_slow();
  }
  Reader& reader() { return r_; }

 private:
  [[gnu::noinline]] bool next_slow() {
    while (remaining_ == 0) {
      if (r_.done() || !r_.ok()) return false;
      if (!first_) current_ = !current_;
      first_ = false;
      remaining_ = r_.uleb();
      // A zero count is only meaningful as the first count (a column starting with true);
      // anywhere else it is harmless but we bound the number of empty counts by the input.
    }
    --remaining_;
    return current_;
  }
  Reader r_;
  std::uint64_t remaining_ = 0;
  bool current_ = false;
  bool first_ = true;

 public:
  void reset(std::string_view data) {
    r_.reset(data);
    remaining_ = 0;
    current_ = false;
    first_ = true;
  }
};

}  // namespace automerge::detail
