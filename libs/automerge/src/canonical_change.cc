#include "canonical_change.h"

#include <algorithm>
#include <cstring>

#include "op_set.h"

namespace automerge::detail {

void CanonicalChangeCheck::begin(const StoredChange& c, std::string_view values) {
  change_ = &c;
  values_ = values;
  columns_.reset();
  named_bits_ = 0;
  if (c.actors.size() > 64) named_.assign(c.actors.size(), 0);
  ops_ = 0;
}

void CanonicalChangeCheck::note_actor(std::uint64_t local) {
  if (local < 64)
    named_bits_ |= std::uint64_t{1} << local;
  else if (local < named_.size())
    named_[local] = 1;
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
  for (const OpRef& p : op.pred) note_actor(p.actor);
  // One predecessor or none is in order as it stands.
  if (op.pred.size() <= 1) {
    columns_.add(f, op.pred);
    return;
  }
  preds_.assign(op.pred.begin(), op.pred.end());
  const auto& actors = change_->actors;
  std::sort(preds_.begin(), preds_.end(), [&](const OpRef& a, const OpRef& b) {
    if (a.counter != b.counter) return a.counter < b.counter;
    return actors[a.actor] < actors[b.actor];
  });
  columns_.add(f, preds_);
}

bool CanonicalChangeCheck::matches(std::string_view columns_on) {
  const StoredChange& c = *change_;
  // The rebuilt form lists the dependencies sorted, so bytes listing them otherwise differ.
  if (!std::is_sorted(c.deps.begin(), c.deps.end())) return false;
  // The rebuilt form lists the other actors the ops name, without the author, each once,
  // sorted by their bytes. The change's own list (read in the shortest form the reader
  // accepts) is that one exactly when each of its actors is named by an op, is not the author
  // and sorts after the one before: then both hold the same actors in the same order.
  const auto& actors = c.actors;
  for (std::size_t i = 1; i < actors.size(); ++i) {
    if (!named(i) || OpSet::same_actor(actors[i], actors[0])) return false;
    if (i > 1 && !(std::string_view(actors[i - 1]) < std::string_view(actors[i]))) return false;
  }
  // The columns as rebuilt, with the raw values as they came (see `add`), must be the
  // change's bytes up to its extra bytes, which are the rest of the body as the reader took
  // them.
  out_.clear();
  columns_.finish(out_, values_);
  return out_.size() + c.extra.size() == columns_on.size() &&
         std::memcmp(out_.data(), columns_on.data(), out_.size()) == 0;
}

}  // namespace automerge::detail
