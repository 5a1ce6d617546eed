// The operation columns of a change chunk, shared by every path that writes one (commits,
// changes rebuilt from the op table, re-encoding decoded changes) so they all produce the
// same bytes. The encoder is reusable: reset() keeps its buffers.
#pragma once

#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "change.h"
#include "columns.h"

namespace automerge::detail {

struct ChangeOpFields {
  bool obj_root = true;
  std::uint64_t obj_actor = 0, obj_counter = 0;
  bool key_is_string = false;
  std::string_view key_string;
  bool key_head = false;
  std::uint64_t key_actor = 0, key_counter = 0;
  bool insert = false;
  std::uint64_t action = 0;
  std::uint64_t value_meta = 0;  // the value's raw bytes are already in raw()
  bool expand = false;
  std::optional<std::string_view> mark_name;
};

class ChangeColumnsEncoder {
 public:
  static constexpr std::size_t kMaxPieces = 14;  // one per column
  // `lone_op_path` off makes every change go through the general encoders (tests compare).
  explicit ChangeColumnsEncoder(bool lone_op_path = true) : lone_op_path_(lone_op_path) {}

  Writer& raw() { return raw_; }
  void add(const ChangeOpFields& f, std::span<const OpRef> preds) {
    flush_run();
    last_obj_ = {f.obj_root, f.obj_actor, f.obj_counter};
    // The first op waits: if it stays alone (the usual case) it is written directly.
    if (ops_ == 0 && preds.size() <= 1 && lone_op_path_) {
      lone_ = f;
      lone_preds_ = preds.size();
      if (!preds.empty()) lone_pred_ = preds[0];
      ++ops_;
      return;
    }
    if (ops_ == 1) add_general(lone_, std::span<const OpRef>(&lone_pred_, lone_preds_));
    add_general(f, preds);
    ops_ += 2;  // any value above 1: the general encoders hold every op
  }

  // Adds an op that inserts a plain value (a set, no predecessors, not expanding, no mark) into
  // the object of the op added last, keyed by the element `key_actor`/`key_counter`; its raw
  // value bytes are already in raw(). Text typed or pasted in one go is a run of such ops,
  // each keyed by the one before it: the run's columns other than the value's are written once
  // for the whole run, with the bytes the ops would give one by one. Needs an op added before.
  void add_next_insert(std::uint64_t key_actor, std::uint64_t key_counter,
                       std::uint64_t value_meta) {
    if (ops_ == 1) add_general(lone_, std::span<const OpRef>(&lone_pred_, lone_preds_));
    ops_ = 2;
    if (run_ops_ > 0 && (key_actor != run_key_actor_ || key_counter != run_first_key_ + run_ops_))
      flush_run();
    if (run_ops_ == 0) {
      run_key_actor_ = key_actor;
      run_first_key_ = key_counter;
    }
    ++run_ops_;
    val_meta_.append(value_meta);
  }

  // Writes column metadata and data to `w`, then resets for the next change.
  void finish(Writer& w) {
    std::size_t total = 0;
    for (const auto piece : finish_metadata(w)) total += piece.size();
    w.reserve(w.size() + total);
    for (const auto piece : pieces()) w.bytes(piece);
    reset();
  }

  // Like finish(), but leaves the columns' data where it is, for the caller to hash or copy
  // without assembling it (the data of a large change runs to megabytes): writes the metadata
  // to `w` and returns the data, in pieces to follow it in order, valid until reset().
  std::span<const std::string_view> finish_metadata(Writer& w) {
    flush_run();
    pieces_n_ = 0;
    if (ops_ == 1) {
      finish_lone(w);
      return pieces();
    }
    struct Col {
      std::uint32_t spec;
      std::span<const std::uint8_t> bytes;
    };
    Col cols[kMaxPieces];
    std::size_t n = 0;
    auto add = [&](std::uint32_t spec, bool keep, std::span<const std::uint8_t> b) {
      if (keep && !b.empty()) cols[n++] = {spec, b};
    };
    add(kColObjActor, obj_actor_.any_value(), obj_actor_.flushed());
    add(kColObjCounter, obj_ctr_.any_value(), obj_ctr_.flushed());
    add(kColKeyActor, key_actor_.any_value(), key_actor_.flushed());
    add(kColKeyCounter, key_ctr_.any_value(), key_ctr_.flushed());
    add(kColKeyString, key_str_.any_value(), key_str_.flushed());
    add(kColInsert, true, insert_.flushed());
    add(kColAction, true, action_.flushed());
    add(kColValueMeta, true, val_meta_.flushed());
    add(kColValue, true, raw_.view());
    add(kColPredGroup, true, pred_group_.flushed());
    add(kColPredActor, true, pred_actor_.flushed());
    add(kColPredCounter, true, pred_ctr_.flushed());
    add(kColExpand, expand_.any_true(), expand_.flushed());
    add(kColMarkName, mark_name_.any_value(), mark_name_.flushed());
    w.uleb(n);
    for (std::size_t i = 0; i < n; ++i) {
      w.uleb(cols[i].spec);
      w.uleb(cols[i].bytes.size());
      pieces_[i] = {reinterpret_cast<const char*>(cols[i].bytes.data()), cols[i].bytes.size()};
    }
    pieces_n_ = n;
    return pieces();
  }

  void reset() {
    raw_.clear();
    run_ops_ = 0;
    // A lone op is kept aside: the column encoders were not touched.
    if (std::exchange(ops_, 0) <= 1) return;
    obj_actor_.reset();
    obj_ctr_.reset();
    key_actor_.reset();
    action_.reset();
    val_meta_.reset();
    pred_group_.reset();
    pred_actor_.reset();
    key_ctr_.reset();
    pred_ctr_.reset();
    key_str_.reset();
    mark_name_.reset();
    insert_.reset();
    expand_.reset();
  }

 private:
  // Writes the columns other than the value's for the ops of a run (see add_next_insert).
  void flush_run() {
    if (run_ops_ == 0) return;
    const std::uint64_t n = run_ops_;
    run_ops_ = 0;
    if (last_obj_.root) {
      obj_actor_.append_null_repeat(n);
      obj_ctr_.append_null_repeat(n);
    } else {
      obj_actor_.append_repeat(last_obj_.actor, n);
      obj_ctr_.append_repeat(last_obj_.counter, n);
    }
    key_actor_.append_repeat(run_key_actor_, n);
    key_ctr_.append_consecutive(run_first_key_, n);
    key_str_.append_null_repeat(n);
    insert_.append_repeat(true, n);
    action_.append_repeat(kSet, n);
    pred_group_.append_repeat(0, n);
    expand_.append_repeat(false, n);
    mark_name_.append_null_repeat(n);
  }

  void add_general(const ChangeOpFields& f, std::span<const OpRef> preds) {
    if (f.obj_root) {
      obj_actor_.append_null();
      obj_ctr_.append_null();
    } else {
      obj_actor_.append(f.obj_actor);
      obj_ctr_.append(f.obj_counter);
    }
    if (f.key_is_string) {
      key_actor_.append_null();
      key_ctr_.append_null();
      key_str_.append(f.key_string);
    } else {
      if (f.key_head)
        key_actor_.append_null();
      else
        key_actor_.append(f.key_actor);
      key_ctr_.append(f.key_head ? 0 : f.key_counter);
      key_str_.append_null();
    }
    insert_.append(f.insert);
    action_.append(f.action);
    val_meta_.append(f.value_meta);
    pred_group_.append(std::uint64_t{preds.size()});
    for (auto& p : preds) {
      pred_actor_.append(std::uint64_t{p.actor});
      pred_ctr_.append(p.counter);
    }
    expand_.append(f.expand);
    if (f.mark_name)
      mark_name_.append(*f.mark_name);
    else
      mark_name_.append_null();
  }

  // One op with at most one predecessor: every column holds one entry, which the run-length
  // encodings write as a one-element literal (or a null run of one); the same bytes as the
  // general encoders give, without their bookkeeping. Most changes are such an op, and each
  // one a peer sends is written again to check its form: the columns are put together in
  // place, each entry copied as one fixed-size block.
  void finish_lone(Writer& w) {
    struct Col {
      std::uint32_t spec;
      std::uint8_t n;          // bytes used of `small`
      std::uint8_t small[16];  // a literal marker and one number (at most 11 bytes)
      std::string_view tail;   // bytes after `small` (strings, the raw values)
    };
    Col cols[14];  // filled in ascending column id order; only the first `count` are set
    std::size_t count = 0;
    auto col = [&](std::uint32_t spec) -> Col& {
      Col& c = cols[count++];
      c.spec = spec;
      c.n = 0;
      c.tail = {};
      return c;
    };
    auto literal_uleb = [&](std::uint32_t spec, std::uint64_t v) {
      Col& c = col(spec);
      c.small[0] = 0x7f;
      c.n = static_cast<std::uint8_t>(put_uleb(c.small + 1, v) - c.small);
    };
    auto literal_sleb = [&](std::uint32_t spec, std::int64_t v) {
      Col& c = col(spec);
      c.small[0] = 0x7f;
      c.n = static_cast<std::uint8_t>(put_sleb(c.small + 1, v) - c.small);
    };
    auto literal_string = [&](std::uint32_t spec, std::string_view v) {
      Col& c = col(spec);
      c.small[0] = 0x7f;
      c.n = static_cast<std::uint8_t>(put_uleb(c.small + 1, v.size()) - c.small);
      c.tail = v;
    };
    const ChangeOpFields& f = lone_;
    if (!f.obj_root) {
      literal_uleb(kColObjActor, f.obj_actor);
      literal_uleb(kColObjCounter, f.obj_counter);
    }
    if (f.key_is_string) {
      literal_string(kColKeyString, f.key_string);
    } else {
      if (!f.key_head) literal_uleb(kColKeyActor, f.key_actor);
      literal_sleb(kColKeyCounter, static_cast<std::int64_t>(f.key_head ? 0 : f.key_counter));
    }
    {
      Col& c = col(kColInsert);
      if (f.insert) c.small[c.n++] = 0;  // no false values first
      c.small[c.n++] = 1;
    }
    literal_uleb(kColAction, f.action);
    literal_uleb(kColValueMeta, f.value_meta);
    if (!raw_.empty()) {
      col(kColValue).tail = {reinterpret_cast<const char*>(raw_.data()), raw_.size()};
    }
    literal_uleb(kColPredGroup, lone_preds_);
    if (lone_preds_ == 1) {
      literal_uleb(kColPredActor, lone_pred_.actor);
      literal_sleb(kColPredCounter, static_cast<std::int64_t>(lone_pred_.counter));
    }
    if (f.expand) {
      Col& c = col(kColExpand);
      c.small[0] = 0;
      c.small[1] = 1;
      c.n = 2;
    }
    if (f.mark_name) literal_string(kColMarkName, *f.mark_name);
    // The layout (a count, then per column two numbers of at most 10 bytes), then the data;
    // each `small` is copied whole, so 16 bytes of slack follow.
    std::size_t bound = 10 + 20 * count + 16;
    for (std::size_t i = 0; i < count; ++i) bound += cols[i].n + cols[i].tail.size();
    std::uint8_t* const start = w.room(bound);
    std::uint8_t* p = put_uleb(start, count);
    for (std::size_t i = 0; i < count; ++i) {
      p = put_uleb(p, cols[i].spec);
      p = put_uleb(p, cols[i].n + cols[i].tail.size());
    }
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(p, cols[i].small, sizeof cols[i].small);
      p += cols[i].n;
      if (!cols[i].tail.empty()) {
        std::memcpy(p, cols[i].tail.data(), cols[i].tail.size());
        p += cols[i].tail.size();
      }
    }
    w.advance(static_cast<std::size_t>(p - start));
  }

  std::span<const std::string_view> pieces() const { return {pieces_, pieces_n_}; }

  bool lone_op_path_;
  std::size_t ops_ = 0;
  std::string_view pieces_[kMaxPieces];
  std::size_t pieces_n_ = 0;
  struct {
    bool root = true;
    std::uint64_t actor = 0, counter = 0;
  } last_obj_;                 // the object of the op added last
  std::uint64_t run_ops_ = 0;  // ops of the run not yet written (see add_next_insert)
  std::uint64_t run_key_actor_ = 0, run_first_key_ = 0;
  ChangeOpFields lone_;
  std::size_t lone_preds_ = 0;
  OpRef lone_pred_;

  RleEncoder<std::uint64_t> obj_actor_, obj_ctr_, key_actor_, action_, val_meta_, pred_group_,
      pred_actor_;
  DeltaEncoder key_ctr_, pred_ctr_;
  RleEncoder<std::string_view> key_str_, mark_name_;
  BoolEncoder insert_, expand_;
  Writer raw_;
};

}  // namespace automerge::detail
