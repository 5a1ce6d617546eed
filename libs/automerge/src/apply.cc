// Applying one change from a peer whose dependencies are present: every reference is
// validated before the document is touched, so a bad change leaves no trace.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "chunk.h"
#include "doc_impl.h"
#include "leb.h"

namespace automerge {

using namespace detail;

namespace {

Error malformed(std::string msg) { return Error{ErrorCode::MalformedChange, std::move(msg)}; }

bool is_make(std::uint64_t a) {
  return a == kMakeMap || a == kMakeList || a == kMakeText || a == kMakeTable;
}

}  // namespace

Status Document::Impl::apply_ready(const ChangeHash& hash, StoredChange& c, ChangeOpReader& reader,
                                   bool canonical_known) {
  if (c.actors.empty()) return std::unexpected(malformed("change has no actor"));
  // Actor indices of the change mapped to the document's table (interning is harmless: the
  // saved actor list is derived from the changes).
  // Changes in a row mostly name the actors of the change before, in the same places: the
  // index found then is taken again when it still names those bytes.
  auto& amap = apply_scratch.actors;
  amap.resize(c.actors.size(), kNone);
  for (std::size_t i = 0; i < c.actors.size(); ++i) {
    const std::uint32_t known = amap[i];
    if (known < s.actors.size() && OpSet::same_actor(s.actors[known], c.actors[i])) continue;
    amap[i] = s.intern_actor(c.actors[i]);
  }
  std::uint32_t author = amap[0];
  std::uint64_t expected_seq = s.changes_by_actor[author].count + 1;
  if (c.seq != expected_seq) {
    return std::unexpected(malformed("change " + hash.hex() + " has seq " + std::to_string(c.seq) +
                                     " but actor " + ActorId::from_raw(c.actors[0]).hex() +
                                     " is at seq " + std::to_string(expected_seq - 1)));
  }
  if (s.changes_by_actor[author].count > 0 &&
      c.start_op <= s.changes[s.changes_by_actor[author].last].max_op()) {
    return std::unexpected(malformed("change " + hash.hex() + " reuses op counters of its actor"));
  }
  const std::uint64_t first = c.start_op;
  // A reference to an op of this change: its index in the change, which must come before the
  // referring op (`i`) for the reference to be valid.
  auto in_change = [&](const OpRef& r) { return amap[r.actor] == author && r.counter >= first; };

  // Validate every reference before touching the document, resolving each to its op or
  // object index on the way. Op i of this change gets index where[i]: it enters the op table
  // (or, a delete of one op, the delete records) as it is read, without links or index, which
  // the second pass gives it; a change that fails the checks takes its ops back (and their
  // values from beside the op table).
  const auto base = static_cast<std::uint32_t>(s.ops.size());
  const auto dels_base = static_cast<std::uint32_t>(s.dels.size());
  const OpSet::ValueMark values_before = s.value_mark();
  auto& objs = apply_scratch.objs;    // object index, or kMadeHere | index of the make op
  auto& preds = apply_scratch.preds;  // per op, from pred_begin[i] to pred_begin[i + 1]
  auto& pred_begin = apply_scratch.pred_begin;
  auto& kinds = apply_scratch.kinds;  // per op: its action and whether it inserts
  auto& where = apply_scratch.where;  // per op: its index (an op or a delete record)
  where.clear();
  objs.clear();
  preds.clear();
  pred_begin.clear();
  kinds.clear();
  constexpr std::uint32_t kMadeHere = 0x8000'0000u;
  ChangeOp& op = apply_scratch.op;
  auto& canonical = apply_scratch.canonical;
  if (!canonical_known) canonical.begin(c, reader.value_column());
  reader.document_ops(std::uint64_t{base} + dels_base);
  auto read_ops = [&]() -> Status {
    for (std::uint32_t i = 0; reader.next(op); ++i) {
      // Ops are indexed by 32 bits, and objects made here are marked by the top bit.
      if (i >= kMadeHere - 1 || i >= kMaxTableOps - std::max(base, dels_base))
        return std::unexpected(malformed("change " + hash.hex() + " has too many operations"));
      if (op.action > 255)
        return std::unexpected(malformed("unknown action " + std::to_string(op.action)));
      ObjType type = ObjType::Map;
      std::uint32_t obj = 0;
      if (op.obj.counter != 0) {
        if (in_change(op.obj)) {
          auto k = op.obj.counter - first;
          if (k >= i || !is_make(kinds[k].action))
            return std::unexpected(malformed("operation targets an unknown object"));
          auto a = kinds[k].action;
          type = a == kMakeList ? ObjType::List : a == kMakeText ? ObjType::Text : ObjType::Map;
          obj = kMadeHere | static_cast<std::uint32_t>(k);
        } else {
          const std::uint32_t maker = amap[op.obj.actor];
          std::uint32_t o = apply_scratch.last_obj_op;
          if (o >= base || s.ops[o].counter != op.obj.counter || s.ops[o].actor != maker) {
            o = s.find_op(op.obj.counter, maker);
            apply_scratch.last_obj_op = o;
            apply_scratch.last_obj = o == kNone || s.is_del(o) ? kNone : s.child(o);
          }
          if (o == kNone || s.is_del(o) || apply_scratch.last_obj == kNone)
            return std::unexpected(malformed("operation targets an unknown object"));
          obj = apply_scratch.last_obj;
          type = s.objects[obj].type;
        }
      }
      objs.push_back(obj);
      std::uint32_t key = kHead;
      if (type == ObjType::Map) {
        if (!op.key_is_string)
          return std::unexpected(malformed("map operation without a string key"));
        if (op.insert) return std::unexpected(malformed("insert into a map"));
      } else {
        if (op.key_is_string) return std::unexpected(malformed("list operation with a string key"));
        if (op.key_elem.counter == 0) {
          if (!op.insert) return std::unexpected(malformed("update of the list head"));
        } else if (in_change(op.key_elem)) {
          auto k = op.key_elem.counter - first;
          if (k >= i || !kinds[k].insert || objs[k] != obj) {
            return std::unexpected(malformed("operation targets an unknown list element"));
          }
          key = where[k];
        } else {
          auto e = s.find_op(op.key_elem.counter, amap[op.key_elem.actor]);
          if (e == kNone || s.is_del(e) || !s.ops[e].insert)
            return std::unexpected(malformed("operation targets an unknown list element"));
          // An object made by this change has no elements in the document yet.
          if ((obj & kMadeHere) || s.ops[e].obj != obj)
            return std::unexpected(malformed("operation targets an element of another object"));
          key = e;
        }
      }
      pred_begin.push_back(static_cast<std::uint32_t>(preds.size()));
      for (auto& p : op.pred) {
        if (in_change(p)) {
          if (p.counter - first >= i)
            return std::unexpected(malformed("operation has an unknown predecessor"));
          preds.push_back(where[p.counter - first]);
        } else {
          auto o = s.find_op(p.counter, amap[p.actor]);
          if (o == kNone) return std::unexpected(malformed("operation has an unknown predecessor"));
          preds.push_back(o);
        }
      }
      kinds.push_back({static_cast<std::uint8_t>(op.action), op.insert});
      if (!canonical_known) canonical.add(op);
      const std::uint32_t key_or_name = op.key_is_string ? s.intern_name(op.key_string) : key;
      // Objects are compared as read (an object made here by its op's place in the change):
      // ops read so far hold that form until the second pass.
      const bool has_value = op.value_is_text || op.value.type() != ScalarValue::Type::Null;
      if (s.fits_del_record(op.action, op.insert, op.expand, has_value, obj, key_or_name,
                            std::span(preds).subspan(pred_begin.back()))) {
        where.push_back(OpSet::del_index(s.dels.size()));
        s.dels.push_back({static_cast<std::uint32_t>(first + i), author, preds.back()});
        continue;
      }
      where.push_back(static_cast<std::uint32_t>(s.ops.size()));
      Op o;
      o.obj = obj;
      o.counter = static_cast<std::uint32_t>(first + i);
      o.actor = author;
      o.key = key_or_name;
      o.action = static_cast<std::uint8_t>(op.action);
      o.insert = op.insert;
      o.expand = op.expand;
      o.value = op.value_is_text ? s.store_text(op.text_value) : s.store_value(op.value);
      if (s.ops.size() == s.ops.capacity()) reserve_large(s.ops, s.ops.size() + 1);
      s.ops.push_back(o);
      // Only mark ops carry a name (see OpSet::mark_name).
      if (op.mark_name && o.action == kMark)
        s.set_made_or_name(where.back(), s.intern_name(*op.mark_name));
    }
    if (auto st = reader.finish(); !st) return st;
    // A change this document could not rebuild byte for byte would make its saves unloadable.
    if (!canonical_known && !canonical.matches(reader.columns_on()))
      return std::unexpected(
          malformed("change " + hash.hex() + " is not in canonical form and could not be saved"));
    return {};
  };
  if (auto st = read_ops(); !st) {
    s.forget_ops_from(base);
    s.ops.resize(base);
    s.dels.resize(dels_base);
    s.take_back_values(values_before);
    return st;
  }
  const std::uint64_t n = objs.size();
  pred_begin.push_back(static_cast<std::uint32_t>(preds.size()));

  // Apply.
  // Characters typed or pasted in a row (each inserted after the one before it) enter their
  // sequence as one run (see OpSet::insert_run): each follows the one before at once, as the
  // insertion rule places it, since nothing in the document sorts between them.
  std::uint32_t run_first = kNone, run_count = 0, run_ref = kHead;
  auto flush_run = [&] {
    if (run_first == kNone) return;
    s.insert_run(s.ops[run_first].obj, run_ref, run_first, run_count);
    run_first = kNone;
  };
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto idx = where[i];
    if (OpSet::is_del(idx)) {
      flush_run();
      s.index_op(idx);
      s.link_del(idx);
      continue;
    }
    Op& o = s.ops[idx];
    if (o.obj & kMadeHere) o.obj = s.child(where[o.obj & ~kMadeHere]);
    const bool plain_insert =
        o.insert && o.action == kSet && pred_begin[i] == pred_begin[i + 1] && !s.objects[o.obj].map;
    if (plain_insert && run_first != kNone && o.obj == s.ops[run_first].obj && o.key == idx - 1) {
      o.elem_visible = true;
      s.index_op(idx);
      if (s.log_ops) s.logged_ops.push_back(idx);
      ++run_count;
      continue;
    }
    flush_run();
    if (plain_insert) {
      o.elem_visible = true;
      s.index_op(idx);
      if (s.log_ops) s.logged_ops.push_back(idx);
      run_first = idx;
      run_count = 1;
      run_ref = o.key;
      continue;
    }
    s.index_op(idx);
    s.link_op(idx, std::span<const std::uint32_t>(preds).subspan(
                       pred_begin[i], pred_begin[i + 1] - pred_begin[i]));
  }
  flush_run();
  if (n > 0) s.max_op = std::max(s.max_op, first + n - 1);

  ChangeRecord rec;
  rec.hash = hash;
  rec.actor = author;
  rec.seq = static_cast<std::uint32_t>(c.seq);
  rec.start_op = c.start_op;
  rec.op_count = static_cast<std::uint32_t>(n);
  std::uint32_t dep_small[8];
  std::vector<std::uint32_t> dep_big;
  std::span<const std::uint32_t> deps;
  if (c.deps.size() <= 8) {
    for (std::size_t i = 0; i < c.deps.size(); ++i) dep_small[i] = s.find_change(c.deps[i]);
    deps = std::span<const std::uint32_t>(dep_small, c.deps.size());
  } else {
    for (auto& d : c.deps) dep_big.push_back(s.find_change(d));
    deps = dep_big;
  }
  for (auto d : deps) std::erase(s.heads, d);
  auto idx = s.add_change(rec, deps, c.time, c.message, c.extra);
  s.heads.push_back(idx);
  s.change_index.insert(idx);
  return {};
}

}  // namespace automerge
