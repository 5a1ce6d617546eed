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

  // Like finish(), with the raw value column given whole (raw() left empty): a lone op is
  // written with it straight from `raw`, without a copy into raw() first.
  void finish(Writer& w, std::string_view raw) {
    if (ops_ == 1 && raw_.empty()) {
      finish_lone(w, raw);
      ops_ = 0;  // the column encoders were not touched (see reset)
      return;
    }
    raw_.bytes(raw);
    finish(w);
  }

  // Like finish(), but leaves the columns' data where it is, for the caller to hash or copy
  // without assembling it (the data of a large change runs to megabytes): writes the metadata
  // to `w` and returns the data, in pieces to follow it in order, valid until reset().
  std::span<const std::string_view> finish_metadata(Writer& w) {
    flush_run();
    pieces_n_ = 0;
    if (ops_ == 1) {
      finish_lone(w, {reinterpret_cast<const char*>(raw_.data()), raw_.size()});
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
  // one a peer sends is written again to check its form: the layout and then the data are
  // written straight into place, with each column's length known from its one entry.
  void finish_lone(Writer& w, std::string_view raw) {
    const ChangeOpFields& f = lone_;
    const bool obj = !f.obj_root;
    const bool key_elem = !f.key_is_string && !f.key_head;
    const auto key_counter = static_cast<std::int64_t>(key_elem ? f.key_counter : 0);
    const auto pred_counter = static_cast<std::int64_t>(lone_pred_.counter);
    const std::string_view mark = f.mark_name.value_or(std::string_view());
    auto literal = [](std::size_t number_size) { return 1 + number_size; };
    auto literal_string = [](std::string_view v) { return 1 + uleb_size(v.size()) + v.size(); };
    // Per column at most 5 bytes of id, 10 of length and 11 of literal, plus the strings.
    std::uint8_t* const start =
        w.room(1 + kMaxPieces * 26 + f.key_string.size() + raw.size() + mark.size());
    std::uint8_t* p = start + 1;  // the column count, at most 14, takes one byte
    std::uint8_t count = 0;
    // The helpers called per column are inlined: left to itself the compiler calls them, and
    // the calls cost as much as the few bytes each writes.
    auto layout = [&](std::uint32_t spec, std::size_t len) __attribute__((always_inline)) {
      p = put_uleb(p, spec);
      p = put_uleb(p, len);
      ++count;
    };
    if (obj) {
      layout(kColObjActor, literal(uleb_size(f.obj_actor)));
      layout(kColObjCounter, literal(uleb_size(f.obj_counter)));
    }
    if (f.key_is_string) {
      layout(kColKeyString, literal_string(f.key_string));
    } else {
      if (key_elem) layout(kColKeyActor, literal(uleb_size(f.key_actor)));
      layout(kColKeyCounter, literal(sleb_size(key_counter)));
    }
    layout(kColInsert, f.insert ? 2 : 1);
    layout(kColAction, literal(uleb_size(f.action)));
    layout(kColValueMeta, literal(uleb_size(f.value_meta)));
    if (!raw.empty()) layout(kColValue, raw.size());
    layout(kColPredGroup, literal(uleb_size(lone_preds_)));
    if (lone_preds_ == 1) {
      layout(kColPredActor, literal(uleb_size(lone_pred_.actor)));
      layout(kColPredCounter, literal(sleb_size(pred_counter)));
    }
    if (f.expand) layout(kColExpand, 2);
    if (f.mark_name) layout(kColMarkName, literal_string(mark));
    *start = count;

    auto put_literal_uleb = [&](std::uint64_t v) __attribute__((always_inline)) {
      *p++ = 0x7f;
      p = put_uleb(p, v);
    };
    auto put_literal_sleb = [&](std::int64_t v) {
      *p++ = 0x7f;
      p = put_sleb(p, v);
    };
    auto put_bytes = [&](std::string_view v) {
      if (v.empty()) return;
      std::memcpy(p, v.data(), v.size());
      p += v.size();
    };
    if (obj) {
      put_literal_uleb(f.obj_actor);
      put_literal_uleb(f.obj_counter);
    }
    if (f.key_is_string) {
      put_literal_uleb(f.key_string.size());
      put_bytes(f.key_string);
    } else {
      if (key_elem) put_literal_uleb(f.key_actor);
      put_literal_sleb(key_counter);
    }
    if (f.insert) *p++ = 0;  // no false values first
    *p++ = 1;
    put_literal_uleb(f.action);
    put_literal_uleb(f.value_meta);
    put_bytes(raw);
    put_literal_uleb(lone_preds_);
    if (lone_preds_ == 1) {
      put_literal_uleb(lone_pred_.actor);
      put_literal_sleb(pred_counter);
    }
    if (f.expand) {
      *p++ = 0;
      *p++ = 1;
    }
    if (f.mark_name) {
      put_literal_uleb(mark.size());
      put_bytes(mark);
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
