// The operation columns of a change chunk, shared by every path that writes one (commits,
// changes rebuilt from the op table, re-encoding decoded changes) so they all produce the
// same bytes. The encoder is reusable: reset() keeps its buffers.
#pragma once

#include <optional>
#include <span>
#include <string_view>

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
  Writer& raw() { return raw_; }
  void add(const ChangeOpFields& f, std::span<const OpRef> preds) {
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

  // Writes column metadata and data to `w`, then resets for the next change.
  void finish(Writer& w) {
    struct Col {
      std::uint32_t spec;
      const Bytes* bytes;
    };
    Col cols[14];
    std::size_t n = 0;
    auto add = [&](std::uint32_t spec, bool keep, const Bytes& b) {
      if (keep && !b.empty()) cols[n++] = {spec, &b};
    };
    add(kColObjActor, obj_actor_.any_value(), obj_actor_.flushed());
    add(kColObjCounter, obj_ctr_.any_value(), obj_ctr_.flushed());
    add(kColKeyActor, key_actor_.any_value(), key_actor_.flushed());
    add(kColKeyCounter, key_ctr_.any_value(), key_ctr_.flushed());
    add(kColKeyString, key_str_.any_value(), key_str_.flushed());
    add(kColInsert, true, insert_.flushed());
    add(kColAction, true, action_.flushed());
    add(kColValueMeta, true, val_meta_.flushed());
    add(kColValue, true, raw_.data());
    add(kColPredGroup, true, pred_group_.flushed());
    add(kColPredActor, true, pred_actor_.flushed());
    add(kColPredCounter, true, pred_ctr_.flushed());
    add(kColExpand, expand_.any_true(), expand_.flushed());
    add(kColMarkName, mark_name_.any_value(), mark_name_.flushed());
    w.uleb(n);
    for (std::size_t i = 0; i < n; ++i) {
      w.uleb(cols[i].spec);
      w.uleb(cols[i].bytes->size());
    }
    for (std::size_t i = 0; i < n; ++i) w.bytes(cols[i].bytes->data(), cols[i].bytes->size());
    reset();
  }

  void reset() {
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
    raw_.data().clear();
  }

 private:
  RleEncoder<std::uint64_t> obj_actor_, obj_ctr_, key_actor_, action_, val_meta_, pred_group_,
      pred_actor_;
  DeltaEncoder key_ctr_, pred_ctr_;
  RleEncoder<std::string_view> key_str_, mark_name_;
  BoolEncoder insert_, expand_;
  Writer raw_;
};

}  // namespace automerge::detail
