#include "canonical_change.h"

#include <algorithm>
#include <cstring>

namespace automerge::detail {

void CanonicalChangeCheck::begin(const StoredChange& c, std::string_view values) {
  change_ = &c;
  values_ = values;
  columns_.reset();
  named_.assign(c.actors.size(), 0);
  ops_ = 0;
}

void CanonicalChangeCheck::note_actor(std::uint64_t local) {
  if (local < named_.size()) named_[local] = 1;
}

// The encoder keeps views of the strings it was given until later ops: they are taken from the
// change's bytes, not from `op`, which the next op overwrites.
void CanonicalChangeCheck::add(const ChangeOp& op) {
  // Text typed or pasted in one go: plain inserts into the object of the op before, the run
  // encoders write as the general ones would, at a fraction of the cost per op.
  const bool same_obj = ops_ > 0 && op.obj == last_obj_;
  last_obj_ = op.obj;
  ++ops_;
  if (same_obj && op.insert && op.action == kSet && op.pred.empty() && !op.expand &&
      !op.key_is_string && op.key_elem.counter != 0) {
    note_actor(op.key_elem.actor);
    columns_.add_next_insert(op.key_elem.actor, op.key_elem.counter, op.value_meta);
    return;
  }
  ChangeOpFields f;
  if (op.obj.counter != 0) {
    f.obj_root = false;
    f.obj_actor = op.obj.actor;
    f.obj_counter = op.obj.counter;
    note_actor(op.obj.actor);
  }
  if (op.key_is_string) {
    f.key_is_string = true;
    f.key_string = op.key_view;
  } else if (op.key_elem.counter == 0) {
    f.key_head = true;
  } else {
    f.key_actor = op.key_elem.actor;
    f.key_counter = op.key_elem.counter;
    note_actor(op.key_elem.actor);
  }
  f.insert = op.insert;
  f.action = op.action;
  // Values need no rebuilding: the reader takes each from the next bytes of the raw column,
  // refuses overlong numbers and a column with bytes left over, so the metadata word and the
  // raw column are as a rebuild writes them (the raw column is added whole at the end).
  f.value_meta = op.value_meta;
  f.expand = op.expand;
  // The op table keeps a name for mark ops only.
  if (op.mark_name && op.action == kMark) f.mark_name = op.mark_view;
  preds_.assign(op.pred.begin(), op.pred.end());
  for (const OpRef& p : preds_) note_actor(p.actor);
  if (preds_.size() > 1) {
    const auto& actors = change_->actors;
    std::sort(preds_.begin(), preds_.end(), [&](const OpRef& a, const OpRef& b) {
      if (a.counter != b.counter) return a.counter < b.counter;
      return actors[a.actor] < actors[b.actor];
    });
  }
  columns_.add(f, preds_);
}

bool CanonicalChangeCheck::matches(std::string_view after_header) {
  const StoredChange& c = *change_;
  // The rebuilt form lists the dependencies sorted, so bytes listing them otherwise differ.
  if (!std::is_sorted(c.deps.begin(), c.deps.end())) return false;
  // The other actors the ops name, without the author, each once, sorted by their bytes.
  std::vector<std::string_view>& others = others_;
  others.clear();
  for (std::size_t i = 1; i < c.actors.size(); ++i)
    if (named_[i] && c.actors[i] != c.actors[0]) others.push_back(c.actors[i]);
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  // Equal bytes also mean the change lists exactly those others, so that its ops' actor
  // indices are the rebuilt ones.
  out_.clear();
  out_.uleb(others.size());
  for (auto a : others) out_.prefixed(a);
  columns_.raw().bytes(values_);
  columns_.finish(out_);
  out_.bytes(c.extra);
  return out_.size() == after_header.size() &&
         std::memcmp(out_.data(), after_header.data(), after_header.size()) == 0;
}

}  // namespace automerge::detail
