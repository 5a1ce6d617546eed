/*
 * Holds a document's state in packed tables and turns each recorded change back into a hashed
 * change chunk. Actors and key names are interned into indices, ops are found by (counter, actor)
 * through one run-based index per actor, and scalar values are packed into small slots that spill
 * into a wide-word table or a string pool. Sequence elements are placed among leaves by the order
 * of their ops, with settling done at once or queued. encode_change walks a change's ops twice
 * through its actor's index: first to collect the other actors it names, then to encode its
 * columns, and finally fills in the header it reserved and hashes the result.
 */
#include "op_set.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "chunk.h"

namespace automerge::detail {

// Object 0 is always the root map; object_of and obj_id treat index 0 as the root without looking
// at any op.
OpSet::OpSet() {
  Object root;
  root.type = ObjType::Map;
  root.map = std::make_unique<std::map<std::string, std::uint32_t>>();
  objects.push_back(std::move(root));
}

// A new actor also gets an empty op index and change counts, pushed in step so that an actor's
// index is valid in actors, ops_by_actor and changes_by_actor alike.
std::uint32_t OpSet::intern_actor_slow(std::string_view bytes) {
  std::uint32_t idx;
  if (auto it = actor_index.find(bytes); it != actor_index.end()) {
    idx = it->second;
  } else {
    idx = static_cast<std::uint32_t>(actors.size());
    actors.emplace_back(bytes);
    actor_index.emplace(std::string(bytes), idx);
    ops_by_actor.emplace_back();
    changes_by_actor.emplace_back();
  }
  // Moves the recent list one place on, dropping its last entry, so the actor just used sits
  // first.
  std::move_backward(recent_actors.begin(), recent_actors.end() - 1, recent_actors.end());
  recent_actors[0] = idx;
  return idx;
}

std::optional<std::uint32_t> OpSet::find_actor(std::string_view bytes) const {
  auto it = actor_index.find(bytes);
  if (it == actor_index.end()) return std::nullopt;
  return it->second;
}

// The hash is computed once and used for both the lookup (which compares against the stored names)
// and the insert.
std::uint32_t OpSet::intern_name(std::string_view s) {
  const std::uint32_t h = NameIndex::hash(s);
  if (const auto found = name_index.find(s, h, names); found != NameIndex::kAbsent) return found;
  auto idx = static_cast<std::uint32_t>(names.size());
  names.emplace_back(s);
  name_index.insert(h, idx);
  return idx;
}

std::uint32_t OpSet::find_op(std::uint64_t counter, std::uint32_t actor) const {
  // An actor index past the known ones is answered as absent rather than read out of range.
  if (actor >= ops_by_actor.size()) return kNone;
  return ops_by_actor[actor].find(counter);
}

// OpIndex::append needs the counter to exceed every counter already indexed for the actor, so an
// actor's ops must be indexed in counter order.
void OpSet::index_op(std::uint32_t op) { ops_by_actor[actor_of(op)].append(counter_of(op), op); }

namespace {

// Where a string's or a byte array's contents go: the slot itself, the wide table or the pool.
void store_bytes_in(ValueSlot& s, const char* data, std::size_t n,
                    GrowingTable<std::uint64_t>& wide, std::vector<std::string>& pool) {
  // Short contents go in the slot itself; contents up to eight bytes go in one wide word, with
  // inline_len still holding the real length so value_text can cut the word to size; anything
  // longer goes to the pool, marked kPooled.
  if (n <= ValueSlot::kMaxInline) {
    s.inline_len = static_cast<std::uint8_t>(n);
    if (n > 0) std::memcpy(s.bytes, data, n);
  } else if (n <= sizeof(std::uint64_t)) {
    s.inline_len = static_cast<std::uint8_t>(n);
    s.set_word(static_cast<std::uint32_t>(wide.size()));
    std::uint64_t w = 0;
    // Bytes past n stay zero, since w starts at 0 and only n bytes are copied.
    std::memcpy(&w, data, n);
    wide.push_back(w);
  } else {
    s.inline_len = ValueSlot::kPooled;
    s.set_word(static_cast<std::uint32_t>(pool.size()));
    pool.emplace_back(data, n);
  }
}

}  // namespace

ValueSlot OpSet::store_text(std::string_view text) {
  ValueSlot s;
  s.type = ScalarValue::Type::Str;
  store_bytes_in(s, text.data(), text.size(), wide, pool);  // one character typed: in the slot
  return s;
}

// A value that fits keeps its low 32 bits in the slot's word; otherwise the slot is marked kWide
// and its word is the index of the full 64 bits in the wide table.
void OpSet::store_number(ValueSlot& s, std::uint64_t bits, bool fits) {
  if (fits) {
    s.set_word(static_cast<std::uint32_t>(bits));
  } else {
    s.inline_len = ValueSlot::kWide;
    s.set_word(static_cast<std::uint32_t>(wide.size()));
    wide.push_back(bits);
  }
}

ValueSlot OpSet::store_value(const ScalarValue& v) {
  ValueSlot s;
  s.type = v.type();
  auto store_signed = [&](std::int64_t x) {
    // The range test is made on the signed value: for example 3,000,000,000 exceeds INT32_MAX and
    // goes wide, while -5 fits and is kept as its low 32 bits.
    store_number(s, static_cast<std::uint64_t>(x), x >= INT32_MIN && x <= INT32_MAX);
  };
  switch (s.type) {
    case ScalarValue::Type::Null:
      break;
    case ScalarValue::Type::Bool:
      s.set_word(*v.get_if<bool>() ? 1 : 0);
      break;
    case ScalarValue::Type::Int:
      store_signed(*v.get_if<std::int64_t>());
      break;
    case ScalarValue::Type::Uint: {
      const std::uint64_t x = *v.get_if<std::uint64_t>();
      store_number(s, x, x <= UINT32_MAX);
      break;
    }
    case ScalarValue::Type::F64: {
      std::uint64_t bits;
      std::memcpy(&bits, v.get_if<double>(), sizeof bits);
      // A double is always stored wide (fits is false), which is why load_value and encode_slot
      // read F64 values straight from wide[v.word()].
      store_number(s, bits, false);
      break;
    }
    case ScalarValue::Type::Str: {
      auto& str = *v.get_if<std::string>();
      store_bytes_in(s, str.data(), str.size(), wide, pool);
      break;
    }
    case ScalarValue::Type::Bytes: {
      auto& b = *v.get_if<Bytes>();
      store_bytes_in(s, reinterpret_cast<const char*>(b.data()), b.size(), wide, pool);
      break;
    }
    case ScalarValue::Type::Counter:
      store_signed(v.get_if<Counter>()->value);
      break;
    case ScalarValue::Type::Timestamp:
      store_signed(v.get_if<Timestamp>()->millis);
      break;
    case ScalarValue::Type::Unknown: {
      auto& u = *v.get_if<UnknownValue>();
      // Only the low four bits of the type code are kept, and the bytes always go to the pool
      // whatever their length, so value_text finds them there.
      s.unknown_code = u.type_code & 0xf;
      s.inline_len = ValueSlot::kPooled;
      s.set_word(static_cast<std::uint32_t>(pool.size()));
      pool.emplace_back(reinterpret_cast<const char*>(u.bytes.data()), u.bytes.size());
      break;
    }
  }
  return s;
}

// The pooled test comes first; a slot that is neither pooled nor wide holds its inline_len bytes
// itself.
std::string_view OpSet::value_text(const ValueSlot& v) const {
  if (v.pooled()) return pool[v.word()];
  if (v.wide()) return {reinterpret_cast<const char*>(&wide[v.word()]), v.inline_len};
  return {reinterpret_cast<const char*>(v.bytes), v.inline_len};
}

ScalarValue OpSet::load_value(const ValueSlot& v) const {
  switch (v.type) {
    case ScalarValue::Type::Null:
      return ScalarValue();
    case ScalarValue::Type::Bool:
      return ScalarValue(slot_int(v) != 0);
    case ScalarValue::Type::Int:
      return ScalarValue(slot_int(v));
    case ScalarValue::Type::Uint:
      return ScalarValue(static_cast<std::uint64_t>(slot_int(v)));
    case ScalarValue::Type::F64: {
      double d;
      const std::uint64_t bits = wide[v.word()];
      std::memcpy(&d, &bits, sizeof d);
      return ScalarValue(d);
    }
    case ScalarValue::Type::Str:
      return ScalarValue(std::string(value_text(v)));
    case ScalarValue::Type::Bytes: {
      auto t = value_text(v);
      return ScalarValue(Bytes(t.begin(), t.end()));
    }
    case ScalarValue::Type::Counter:
      return ScalarValue(Counter{slot_int(v)});
    case ScalarValue::Type::Timestamp:
      return ScalarValue(Timestamp{slot_int(v)});
    case ScalarValue::Type::Unknown: {
      auto t = value_text(v);
      return ScalarValue(UnknownValue{v.unknown_code, Bytes(t.begin(), t.end())});
    }
  }
  return ScalarValue();
}

// The root needs no lookup. An unknown actor, an unknown op, a deleted op or an op that makes no
// object all give nullopt; otherwise the object is the one the making op created.
std::optional<std::uint32_t> OpSet::object_of(const ObjId& id) const {
  if (id.is_root()) return 0;
  auto a = find_actor(id.actor().raw());
  if (!a) return std::nullopt;
  auto op = find_op(id.counter(), *a);
  if (op == kNone || is_del(op)) return std::nullopt;
  const Op& o = ops[op];
  if (o.action != kMakeMap && o.action != kMakeList && o.action != kMakeText &&
      o.action != kMakeTable) {
    return std::nullopt;
  }
  return child(op);
}

// An object's id is the counter and actor of the op that created it.
ObjId OpSet::obj_id(std::uint32_t obj) const {
  if (obj == 0) return ObjId::root();
  const Op& o = ops[objects[obj].create_op];
  return ObjId(o.counter, ActorId::from_raw(actors[o.actor]));
}

std::string OpSet::op_id_string(std::uint32_t op) const {
  return std::to_string(ops[op].counter) + "@" + ActorId::from_raw(actors[ops[op].actor]).hex();
}

Value OpSet::value_of(std::uint32_t op) const {
  const Op& o = ops[op];
  // A counter value is reported as counter_total of the op, not as the value it was set with.
  if (o.action == kSet) {
    // Any other action is taken to have made an object, whose type and id are returned.
    if (o.value.type == ScalarValue::Type::Counter)
      return Value::of(ScalarValue(Counter{counter_total(o)}));
    return Value::of(load_value(o.value));
  }
  return Value::object(objects[child(op)].type, obj_id(child(op)));
}

// The index is the count of visible elements in the leaves before this one plus the visible
// elements ahead of it in its own leaf.
std::uint64_t OpSet::elem_index(std::uint32_t elem, bool) const {
  const Op& e = ops[elem];
  const Sequence& s = *objects[e.obj].seq;
  std::size_t order = s.leaf_order(e.aux);
  std::uint64_t n = s.visible_before_leaf(order);
  for (auto x : s.leaf(e.aux).elems) {
    if (x == elem) break;
    if (ops[x].elem_visible) ++n;
  }
  return n;
}

// find_visible gives the leaf holding the nth visible element and how many are visible before it.
// For example with n = 5 and before = 3, k counts 3, 4, 5 over the leaf's visible elements and the
// third of them is returned.
std::uint32_t OpSet::nth_visible(const Sequence& s, std::uint64_t n) const {
  if (n >= s.visible()) return kNone;
  auto [order, before] = s.find_visible(n);
  std::uint64_t k = before;
  for (auto x : s.leaf_at(order).elems) {
    if (!ops[x].elem_visible) continue;
    if (k == n) return x;
    ++k;
  }
  return kNone;
}

// Starts just after `ref` (or at the very start for kHead), then moves past each following element
// for which op_less(element, op) is false, stopping at the first for which it is true or at the
// end. The result may be one past a leaf's last element.
OpSet::SequenceSlot OpSet::insert_slot(const Sequence& s, std::uint32_t ref,
                                       std::uint32_t op) const {
  std::size_t li = 0;
  std::uint32_t k = 0;
  if (ref != kHead) {
    li = s.leaf_order(ops[ref].aux);
    auto& elems = s.leaf_at(li).elems;
    k = static_cast<std::uint32_t>(std::find(elems.begin(), elems.end(), ref) - elems.begin()) + 1;
  }
  // Past the elements inserted after `ref` that sort after `op` (none for local edits, whose
  // counters are the highest).
  const Op& n = ops[op];
  for (;;) {
    std::size_t li2 = li;
    std::uint32_t k2 = k;
    // Steps from the end of a leaf to the start of the next one.
    while (li2 < s.leaf_count() && k2 >= s.leaf_at(li2).elems.size()) {
      ++li2;
      k2 = 0;
    }
    if (li2 == s.leaf_count()) break;
    if (op_less(ops[s.leaf_at(li2).elems[k2]], n)) break;
    li = li2;
    k = k2 + 1;
  }
  return {li, k};
}

// Called by the sequence for each element it moves to another leaf: records the new leaf in aux
// and returns 1 for a visible element, 0 otherwise.
std::uint32_t OpSet::moved_to_leaf(std::uint32_t elem, std::uint32_t leaf) {
  ops[elem].aux = leaf;
  return ops[elem].elem_visible ? 1 : 0;
}

// With settling deferred, the object is queued only when this insert took the sequence from
// settled to unsettled, so further inserts into an already unsettled sequence do not queue it
// again.
void OpSet::settle_after_insert(std::uint32_t obj, Sequence& s, bool was_settled) {
  if (s.settled()) return;
  if (!defer_settle)
    s.settle();
  else if (was_settled)
    unsettled.push_back(obj);
}

// Visibility and the settled state are read before the insert, since the insert may change the
// latter.
void OpSet::insert_elem(std::uint32_t obj, std::uint32_t ref, std::uint32_t op) {
  Sequence& s = *objects[obj].seq;
  const auto [li, k] = insert_slot(s, ref, op);
  bool visible = ops[op].elem_visible;
  const bool was_settled = s.settled();
  s.insert(s.leaf_id_at(li), k, op, visible,
           [this](std::uint32_t e, std::uint32_t leaf) { return moved_to_leaf(e, leaf); });
  settle_after_insert(obj, s, was_settled);
}

// Places ops first .. first + count - 1 together at the slot chosen for `first`.
void OpSet::insert_run(std::uint32_t obj, std::uint32_t ref, std::uint32_t first,
                       std::uint32_t count) {
  Sequence& s = *objects[obj].seq;
  // The run's first op decides where the whole run goes, as for one element.
  const auto [li, k] = insert_slot(s, ref, first);
  const bool was_settled = s.settled();
  s.insert_run(s.leaf_id_at(li), k, first, count,
               [this](std::uint32_t e, std::uint32_t leaf) { return moved_to_leaf(e, leaf); });
  settle_after_insert(obj, s, was_settled);
}

// Returns the element a local insert at `index` goes after, counting visible elements only: index
// 0 means the head, otherwise the visible element at index - 1.
std::uint32_t OpSet::local_insert_ref(std::uint32_t obj, std::uint64_t index) const {
  const Sequence& s = *objects[obj].seq;
  std::uint32_t ref = kHead;
  std::size_t li = 0;
  std::uint32_t k = 0;
  if (index > 0) {
    ref = nth_visible(s, index - 1);
    li = s.leaf_order(ops[ref].aux);
    auto& elems = s.leaf_at(li).elems;
    k = static_cast<std::uint32_t>(std::find(elems.begin(), elems.end(), ref) - elems.begin()) + 1;
  }
  // Step over mark boundaries that the new text belongs after: starts that expand to the
  // left and ends that do not expand to the right.
  for (;;) {
    while (li < s.leaf_count() && k >= s.leaf_at(li).elems.size()) {
      ++li;
      k = 0;
    }
    if (li == s.leaf_count()) break;
    std::uint32_t e = s.leaf_at(li).elems[k];
    const Op& o = ops[e];
    if (o.action != kMark) break;
    // A mark op with a name is a start; one without is an end. The walk stops at the first element
    // that is not a mark, at a start that does not expand, or at an end that expands.
    bool is_begin = mark_name(e) != kNone;
    if (is_begin != o.expand) break;
    ref = e;
    ++k;
  }
  return ref;
}

// The deps go to the end of dep_pool, with rec.deps_begin marking where they start. The time is
// always recorded; a message or non-empty extra bytes are appended to the shared strings table,
// and their index is recorded only when present.
std::uint32_t OpSet::add_change(ChangeRecord rec, std::span<const std::uint32_t> deps,
                                std::int64_t time, const std::optional<std::string>& message,
                                std::string_view extra) {
  auto idx = static_cast<std::uint32_t>(changes.size());
  rec.deps_begin = static_cast<std::uint32_t>(dep_pool.size());
  dep_pool.append(deps);
  change_times.set(idx, time);
  if (message) {
    change_messages.set(idx, static_cast<std::uint32_t>(strings.size()));
    strings.push_back(*message);
  }
  if (!extra.empty()) {
    change_extras.set(idx, static_cast<std::uint32_t>(strings.size()));
    strings.emplace_back(extra);
  }
  changes.push_back(rec);
  changes_by_actor[rec.actor].count++;
  changes_by_actor[rec.actor].last = idx;
  return idx;
}

// Writes a value's bytes to `raw` and returns its metadata, length << 4 | type code. For example
// Int 300 takes two bytes as a signed LEB128, giving 2 << 4 | kValInt; Null and Bool write nothing
// and have length 0.
std::uint64_t OpSet::encode_slot(const ValueSlot& v, Writer& raw) const {
  switch (v.type) {
    case ScalarValue::Type::Null:
      return kValNull;
    case ScalarValue::Type::Bool:
      return slot_int(v) ? kValTrue : kValFalse;
    case ScalarValue::Type::Int:
    case ScalarValue::Type::Counter:
    case ScalarValue::Type::Timestamp: {
      const std::uint64_t code = v.type == ScalarValue::Type::Int       ? kValInt
                                 : v.type == ScalarValue::Type::Counter ? kValCounter
                                                                        : kValTimestamp;
      const std::int64_t x = slot_int(v);
      raw.sleb(x);
      return sleb_size(x) << 4 | code;
    }
    case ScalarValue::Type::Uint: {
      const auto x = static_cast<std::uint64_t>(slot_int(v));
      raw.uleb(x);
      return uleb_size(x) << 4 | kValUint;
    }
    case ScalarValue::Type::F64: {
      const std::uint64_t bits = wide[v.word()];
      raw.bytes(&bits, 8);
      return 8 << 4 | kValF64;
    }
    case ScalarValue::Type::Str:
    case ScalarValue::Type::Bytes: {
      const std::uint64_t code = v.type == ScalarValue::Type::Str ? kValStr : kValBytes;
      if (v.inline_len <= ValueSlot::kMaxInline) {
        const std::uint64_t contents = v.word();  // short_bytes copies eight bytes
        raw.short_bytes(&contents, v.inline_len);
        return std::uint64_t{v.inline_len} << 4 | code;
      }
      auto t = value_text(v);
      raw.bytes(t);
      return t.size() << 4 | code;
    }
    case ScalarValue::Type::Unknown: {
      auto t = value_text(v);
      raw.bytes(t);
      return t.size() << 4 | v.unknown_code;
    }
  }
  return kValNull;
}

// Encodes change `ci` into `scratch`: header, deps, the change's other actors and then its op
// columns. It returns the change's hash, and copies the whole chunk into `chunk_out` when that is
// given.
ChangeHash OpSet::encode_change(std::uint32_t ci, Bytes* chunk_out) const {
  const ChangeRecord& rec = changes[ci];
  Writer& w = scratch;
  w.clear();
  // Header bytes are written after the body is known; reserve room for them up front.
  constexpr std::size_t kHeader = 8 + 1 + 10;
  w.resize(kHeader);
  // Most changes have one dependency: its hash is written from where it is kept. Scratch
  // arrays here are filled before they are read, never zeroed: this runs once per change of a
  // loaded document, hundreds of thousands of times.
  auto deps_idx = deps(ci);
  std::span<const ChangeHash> dep_hashes;
  if (deps_idx.size() == 1) {
    dep_hashes = std::span<const ChangeHash>(&changes[deps_idx[0]].hash, 1);
  } else if (!deps_idx.empty()) {
    dep_scratch.clear();
    // Several dependency hashes are copied out and sorted, while a single one is pointed to where
    // it is kept.
    for (auto d : deps_idx) dep_scratch.push_back(changes[d].hash);
    std::sort(dep_scratch.begin(), dep_scratch.end());
    dep_hashes = dep_scratch;
  }
  const auto message = change_messages.get(ci);
  write_change_header(w, dep_hashes, actors[rec.actor], rec.seq, rec.start_op, time(ci),
                      message == kNone ? std::string_view() : std::string_view(strings[message]));

  // The change's ops: a contiguous counter range of its actor.
  auto& index = ops_by_actor[rec.actor];
  std::size_t n = rec.op_count;
  // Other actors, sorted by their bytes.
  if (local_actor.size() < actors.size()) local_actor.resize(actors.size(), kNone);
  std::uint32_t others_small[8];
  std::vector<std::uint32_t> others;
  std::size_t n_others = 0;
  // Marks an actor with 0 the first time it is seen, so each actor is listed once. The author is
  // skipped, as it is always local index 0.
  auto note = [&](std::uint32_t a) {
    if (a == rec.actor || local_actor[a] != kNone) return;
    local_actor[a] = 0;
    if (n_others < 8)
      others_small[n_others] = a;
    else
      others.push_back(a);
    ++n_others;
  };
  if (encode_cursor.size() < actors.size()) encode_cursor.resize(actors.size(), 0);
  // One cursor per actor, kept between calls, so encoding an actor's changes in counter order
  // finds each next run quickly.
  std::size_t* cursor = &encode_cursor[rec.actor];
  // With one actor in the document, no op can name another.
  if (actors.size() > 1) {
    index.for_each(
        rec.start_op, n,
        [&](std::uint32_t oi) {
          Op record;
          const Op& op = op_at(oi, record);
          // An op can name another actor through its object's creating op, through the element it
          // inserts after in a sequence, and through its preds.
          if (op.obj != 0) note(ops[objects[op.obj].create_op].actor);
          if (!objects[op.obj].map && op.key != kHead) note(ops[op.key].actor);
          for_each_pred(op, [&](std::uint32_t p) { note(actor_of(p)); });
        },
        cursor);
  }
  if (n_others > 0) {
    // The first eight actors go ahead of the overflow, then all are sorted by their bytes;
    // position i in the sorted list gets local index i + 1.
    others.insert(others.begin(), others_small, others_small + std::min<std::size_t>(n_others, 8));
    std::sort(others.begin(), others.end(), [&](auto a, auto b) { return actors[a] < actors[b]; });
  }
  local_actor[rec.actor] = 0;
  w.uleb(others.size());
  for (std::size_t i = 0; i < others.size(); ++i) {
    local_actor[others[i]] = static_cast<std::uint32_t>(i + 1);
    w.prefixed(actors[others[i]]);
  }
  OpRef preds_small[4];
  std::vector<OpRef> preds_big;
  std::uint32_t last = kNone;  // the op encoded last
  index.for_each(
      rec.start_op, n,
      [&](std::uint32_t oi) {
        Op record;
        const Op& op = op_at(oi, record);
        // An op inserting a plain value right after the one before it, in the same sequence, goes
        // in a run (typed or pasted text).
        if (op.key == last && last != kNone && op.insert && op.action == kSet && !op.preds_aside &&
            !op.expand && op.obj == ops[last].obj && !objects[op.obj].map) {
          const Op& key = ops[last];
          last = oi;
          const std::uint64_t meta = encode_slot(op.value, encoder.raw());
          // The run keeps just the value and its key: object, action and preds are not written for
          // it.
          encoder.add_next_insert(local_actor[key.actor], key.counter, meta);
          return;
        }
        last = oi;
        // Every field is assigned: the record is reused from op to op.
        ChangeOpFields& f = op_fields;
        f.obj_root = op.obj == 0;
        if (op.obj != 0) {
          const Op& c = ops[objects[op.obj].create_op];
          f.obj_actor = local_actor[c.actor];
          f.obj_counter = c.counter;
        } else {
          f.obj_actor = f.obj_counter = 0;
        }
        f.key_is_string = objects[op.obj].map != nullptr;
        f.key_head = !f.key_is_string && op.key == kHead;
        f.key_string = f.key_is_string ? std::string_view(names[op.key]) : std::string_view();
        if (f.key_is_string || f.key_head) {
          f.key_actor = f.key_counter = 0;
        } else {
          f.key_actor = local_actor[ops[op.key].actor];
          f.key_counter = ops[op.key].counter;
        }
        f.insert = op.insert;
        f.action = op.action;
        f.value_meta = encode_slot(op.value, encoder.raw());
        f.expand = op.expand;
        // Only a mark op can carry a name here; every other op leaves mark_name empty.
        if (const auto name = op.action == kMark ? made_or_named_of(oi) : kNone; name != kNone)
          f.mark_name = std::string_view(names[name]);
        else
          f.mark_name.reset();
        // Up to four preds are kept on the stack; the fifth copies those four into preds_big, and
        // from then on preds_big holds them all.
        std::size_t np = 0;
        preds_big.clear();
        for_each_pred(op, [&](std::uint32_t pi) {
          OpRef r{counter_of(pi), local_actor[actor_of(pi)]};
          if (np < 4)
            preds_small[np] = r;
          else {
            if (preds_big.empty()) preds_big.assign(preds_small, preds_small + 4);
            preds_big.push_back(r);
          }
          ++np;
        });
        std::span<OpRef> preds =
            np <= 4 ? std::span<OpRef>(preds_small, np) : std::span<OpRef>(preds_big);
        if (preds.size() > 1) {
          std::sort(preds.begin(), preds.end(), [&](const OpRef& a, const OpRef& b) {
            if (a.counter != b.counter) return a.counter < b.counter;
            // Local indices follow the sorted order of the other actors; the author is index 0
            // but need not sort first, so compare bytes.
            auto& aa = a.actor == 0 ? actors[rec.actor] : actors[others[a.actor - 1]];
            auto& bb = b.actor == 0 ? actors[rec.actor] : actors[others[b.actor - 1]];
            return aa < bb;
          });
        }
        encoder.add(f, preds);
      },
      cursor);
  // The columns' data is hashed where the encoder holds it, and copied only when the chunk
  // itself is asked for.
  const std::span<const std::string_view> data = encoder.finish_metadata(w);
  const std::string_view extra_bytes = extra(ci);
  // Clearing both the others and the author restores every entry this call set.
  for (auto a : others) local_actor[a] = kNone;
  local_actor[rec.actor] = kNone;

  // Header: magic, checksum, type, length; then hash type+length+body.
  std::size_t body_len = w.size() - kHeader + extra_bytes.size();
  for (const auto piece : data) body_len += piece.size();
  std::uint8_t* buf = w.data();
  std::uint8_t len_bytes[10];
  const std::size_t len_n = static_cast<std::size_t>(put_uleb(len_bytes, body_len) - len_bytes);
  // The header is placed to end exactly where the body starts. For example a body of 200 bytes
  // takes two length bytes, so start = 19 - 2 - 1 - 8 = 8: magic at 8..11, checksum 12..15, type
  // 16, length 17..18.
  std::size_t start = kHeader - len_n - 1 - 8;
  std::memcpy(buf + start, kMagic, 4);
  buf[start + 8] = static_cast<std::uint8_t>(ChunkType::Change);
  std::memcpy(buf + start + 9, len_bytes, len_n);
  // The hash covers the type byte, the length and the body, but not the magic or the checksum.
  const std::string_view head(reinterpret_cast<const char*>(buf + start + 8), w.size() - start - 8);
  // A change of one op has all its columns in `w` already (no pieces).
  ChangeHash h;
  if (data.empty()) {
    h = sha256(head, extra_bytes);
  } else {
    std::array<std::string_view, 1 + ChangeColumnsEncoder::kMaxPieces + 1> hashed;
    std::size_t n_hashed = 0;
    hashed[n_hashed++] = head;
    for (const auto piece : data) hashed[n_hashed++] = piece;
    hashed[n_hashed++] = extra_bytes;
    h = sha256(std::span<const std::string_view>(hashed.data(), n_hashed));
  }
  // The checksum is the hash's first four bytes, so it can only be written once the hash is known.
  std::memcpy(buf + start + 4, h.data(), 4);
  if (chunk_out) {
    chunk_out->clear();
    chunk_out->reserve(8 + 1 + len_n + body_len);
    chunk_out->insert(chunk_out->end(), buf + start, buf + w.size());
    for (const auto piece : data) chunk_out->insert(chunk_out->end(), piece.begin(), piece.end());
    chunk_out->insert(chunk_out->end(), extra_bytes.begin(), extra_bytes.end());
  }
  // Resets the encoder for the next change.
  encoder.reset();
  return h;
}

}  // namespace automerge::detail
