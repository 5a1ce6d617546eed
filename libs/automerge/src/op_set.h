// The document state: interned actors, the op table, objects (maps keyed by string, lists
// and text as Sequences), the change graph and the open local transaction.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "automerge/automerge.h"
#include "change.h"
#include "change_columns.h"
#include "growing_table.h"
#include "hash_index.h"
#include "large_allocator.h"
#include "name_index.h"
#include "op_index.h"
#include "op_links.h"
#include "sequence.h"

namespace automerge::detail {

inline constexpr std::uint32_t kHead = UINT32_MAX - 1;
// An op index with this bit set names a delete record (OpSet::dels), any other one an op of
// OpSet::ops. Each table stays below kMaxTableOps records, so that no index meets kHead or
// kNone, which have the bit set too.
inline constexpr std::uint32_t kDelBit = 0x8000'0000u;
inline constexpr std::uint32_t kMaxTableOps = kDelBit - 2;

// A value as stored in the op table: six bytes, byte-aligned, so that an op places its own
// small fields right after them. Four bytes of contents hold what nearly every op carries (one
// character of text, whose UTF-8 form has at most four bytes; a bool; a number that fits 32
// bits); anything wider lives beside the op table and the four bytes hold its index there:
// numbers and strings/bytes of five to eight bytes in OpSet::wide, longer ones in OpSet::pool.
// Read and written only through OpSet (store_value, store_text, load_value, value_text,
// slot_int, encode_slot), which knows where the payload is.
struct ValueSlot {
  static constexpr std::uint8_t kMaxInline = 4;  // bytes of contents held in the slot itself
  static constexpr std::uint8_t kWide = 14;      // inline_len of a number held in OpSet::wide
  static constexpr std::uint8_t kPooled = 15;    // inline_len of a value held in OpSet::pool

  // An int32 / uint32 / bool, up to four bytes of string or bytes, or an index beside the table.
  std::uint8_t bytes[kMaxInline] = {};
  ScalarValue::Type type = ScalarValue::Type::Null;
  std::uint8_t unknown_code : 4 = 0;  // a value type code has four bits
  // Strings/bytes: their length when up to eight bytes (more than kMaxInline: held in
  // OpSet::wide), else kPooled. Numbers: 0 when held in `bytes`, kWide when in OpSet::wide.
  std::uint8_t inline_len : 4 = 0;

  bool pooled() const { return inline_len == kPooled; }
  // Strings/bytes of five to eight bytes, and numbers too wide for the slot.
  bool wide() const { return inline_len > kMaxInline && inline_len != kPooled; }
  std::uint32_t word() const {
    std::uint32_t v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }
  void set_word(std::uint32_t v) { std::memcpy(bytes, &v, sizeof v); }
};
static_assert(alignof(ValueSlot) == 1 && sizeof(ValueSlot) == 6);

// One op of the table; 36 bytes, since there is one per character typed (and one per
// character deleted where the delete does not fit a DelOp). Counters
// fit 32 bits (larger ones are refused on input, see kMaxOpCounter). The value comes first so
// that the op's one-byte fields follow its six bytes and the 32-bit fields start aligned.
// What few ops have lives beside the table (see OpSet::child, OpSet::mark_name,
// OpSet::for_each_pred, OpSet::wide).
struct Op {
  ValueSlot value;
  std::uint8_t action = kSet;
  bool insert : 1 = false;
  bool expand : 1 = false;
  bool elem_visible : 1 = false;  // insert ops: whether the element currently shows
  // A successor hides it: any successor but an increment of a counter (see op_visible).
  bool covered : 1 = false;
  bool succ_single : 1 = false;  // succ holds the one successor itself (see op_links.h)
  bool pred_single : 1 = false;  // aux holds the one predecessor itself (ops that do not insert)
  bool preds_aside : 1 = false;  // an insert op with predecessors (see OpSet::insert_preds)
  std::uint32_t counter = 0;
  std::uint32_t actor = 0;
  std::uint32_t obj = 0;       // object index
  std::uint32_t key = kNone;   // map: key id; sequence: element op index or kHead
  std::uint32_t next = kNone;  // next op on the same key / element
  std::uint32_t succ = kNone;  // the successor list (see OpSet::for_each_succ)
  // Insert ops: the leaf id of their element. Other ops: the predecessor list. An op that
  // inserts an element has no predecessors in any change the reference library makes; when
  // one has, they live in OpSet::insert_preds.
  std::uint32_t aux = kNone;

  bool makes_object() const {
    return action == kMakeMap || action == kMakeList || action == kMakeText || action == kMakeTable;
  }
};
static_assert(sizeof(Op) == 36);

// A delete of exactly one op that is not itself a delete record, on that op's own key or
// element, with no value: nearly every delete, and nearly half of the ops of an editing
// history. Its object and key are its target's and its one predecessor is the target, so it
// needs only its id and the target: 12 bytes instead of an Op's 36. It stands in no chain
// (deletes are never visible) and keeps no successors: nothing reads the successors of a
// delete (a save leaves deletes implicit, a change lists predecessors only). Its target lists
// it among its successors by its tagged index (see kDelBit).
struct DelOp {
  std::uint32_t counter = 0;
  std::uint32_t actor = 0;
  std::uint32_t target = 0;  // an index of OpSet::ops
};
static_assert(sizeof(DelOp) == 12);

using MapEntries = std::map<std::string, std::uint32_t>;  // key -> first op

// Adds `key` -> `op` unless the key is present; returns the entry and whether it is new. Keys
// often come in increasing order (ids made from a counter, the sorted ops of a saved
// document): one comparison with the last key then places them without a search down a map
// of perhaps a hundred thousand entries.
inline std::pair<MapEntries::iterator, bool> emplace_key(MapEntries& m, const std::string& key,
                                                         std::uint32_t op) {
  if (!m.empty()) {
    const auto last = std::prev(m.end());
    const int order = last->first.compare(key);
    if (order < 0) return {m.emplace_hint(m.end(), key, op), true};
    if (order == 0) return {last, false};
  }
  return m.try_emplace(key, op);
}

struct Object {
  ObjType type = ObjType::Map;
  bool noted_in_txn = false;        // a text object the open local transaction touched
  std::uint32_t create_op = kNone;  // kNone for the root
  std::unique_ptr<MapEntries> map;
  std::unique_ptr<Sequence> seq;
};

// A change's record, kept small since there is one per change: fields most changes leave at
// their default (time, message, extra bytes) live in OpSet's sparse columns,
// and the end of a change's dependency range is where the next change's begins.
struct ChangeRecord {
  ChangeHash hash;
  std::uint64_t start_op = 0;
  std::uint32_t actor = 0;
  std::uint32_t seq = 0;         // equals the actor's change count, so it fits
  std::uint32_t op_count = 0;    // ops live in a table indexed by 32 bits, so it fits
  std::uint32_t deps_begin = 0;  // range in OpSet::dep_pool (change indices)

  std::uint64_t max_op() const { return start_op + op_count - 1; }  // start_op - 1 when empty
};
static_assert(sizeof(ChangeRecord) == 56);

// A per-change value that is stored only up to the last change that has other than the
// default: nothing at all while every change has the default.
template <class T, T kDefault>
class SparseColumn {
 public:
  T get(std::size_t i) const { return i < values_.size() ? values_[i] : kDefault; }
  void set(std::size_t i, T v) {
    if (v == kDefault && i >= values_.size()) return;
    if (i >= values_.size()) values_.resize(i + 1, kDefault);
    values_[i] = v;
  }

 private:
  std::vector<T> values_;
};

using ChangeIndex = HashIndex<GrowingTable<ChangeRecord>>;

// A change waiting for dependencies: its chunk (uncompressed form) as received.
struct QueuedChange {
  ChangeHash hash;
  Bytes chunk;
  std::uint32_t body_offset = 0;  // where the chunk's contents start
  bool empty_message = false;     // message "" where the chunk can only say "none"
  std::string_view body() const {
    return {reinterpret_cast<const char*>(chunk.data()) + body_offset, chunk.size() - body_offset};
  }
};

// Hashes strings and string views alike, so that looking a name up never copies it.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameTable = std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>>;

struct OpSet {
  // actors
  std::vector<std::string> actors;
  NameTable actor_index;
  // The actors met last, newest first: a history of a few actors editing in turn finds each
  // change's author here instead of hashing its id.
  std::array<std::uint32_t, 4> recent_actors{kNone, kNone, kNone, kNone};
  std::vector<OpIndex> ops_by_actor;

  GrowingTable<Op> ops;
  GrowingTable<DelOp> dels;  // delete records, named by indices with kDelBit set
  LinkTable succ_links;
  std::vector<std::string> pool;  // strings/bytes of more than eight bytes
  // Values wider than their op's slot (see ValueSlot): few ops have one, and an op that takes
  // one back (a refused change, a rolled back transaction) takes back its entry too.
  GrowingTable<std::uint64_t> wide;
  std::vector<std::string> names;  // map keys and mark names
  NameIndex name_index;
  std::vector<Object> objects;
  std::uint64_t max_op = 0;

  // history
  GrowingTable<ChangeRecord> changes;
  ChangeIndex change_index{changes};
  // Per actor: how many changes it has made (its last seq) and the index of the last one.
  struct ActorChanges {
    std::uint32_t count = 0;
    std::uint32_t last = kNone;
  };
  std::vector<ActorChanges> changes_by_actor;
  std::vector<std::uint32_t> heads;  // change indices
  std::vector<QueuedChange> queue;
  LinkTable pred_links;
  std::vector<std::string> strings;  // change messages and extra bytes
  GrowingTable<std::uint32_t> dep_pool;
  SparseColumn<std::int64_t, 0> change_times;
  SparseColumn<std::uint32_t, kNone> change_messages;  // index into strings
  SparseColumn<std::uint32_t, kNone> change_extras;    // index into strings

  // Index of the change with hash `h`, kNone if absent. Dependencies are mostly current heads:
  // checking the few heads first saves a cache miss in the hash index per dependency.
  std::uint32_t find_change(const ChangeHash& h) const {
    const std::size_t n = std::min<std::size_t>(heads.size(), 8);
    for (std::size_t i = 0; i < n; ++i)
      if (changes[heads[heads.size() - 1 - i]].hash == h) return heads[heads.size() - 1 - i];
    return change_index.get(h);
  }
  std::span<const std::uint32_t> deps(std::uint32_t change) const {
    const std::uint32_t end = change + 1 < changes.size()
                                  ? changes[change + 1].deps_begin
                                  : static_cast<std::uint32_t>(dep_pool.size());
    return {dep_pool.data() + changes[change].deps_begin, end - changes[change].deps_begin};
  }
  std::int64_t time(std::uint32_t change) const { return change_times.get(change); }
  std::optional<std::string> message(std::uint32_t change) const {
    const auto m = change_messages.get(change);
    if (m == kNone) return std::nullopt;
    return strings[m];
  }
  std::string_view extra(std::uint32_t change) const {
    const auto e = change_extras.get(change);
    return e == kNone ? std::string_view() : strings[e];
  }
  // Appends a change record with its dependencies, time, message and extra bytes. Its chunk
  // is not kept: every change here is in the canonical form, which encode_change rebuilds
  // byte for byte from the op table.
  std::uint32_t add_change(ChangeRecord rec, std::span<const std::uint32_t> deps, std::int64_t time,
                           const std::optional<std::string>& message, std::string_view extra);
  // Encodes the change chunk of a change from the op table; returns its hash.
  ChangeHash encode_change(std::uint32_t change, Bytes* chunk_out) const;
  std::uint64_t encode_slot(const ValueSlot& v, Writer& raw) const;
  mutable ChangeColumnsEncoder encoder;
  mutable Writer scratch;
  mutable std::vector<std::uint32_t> local_actor;
  mutable std::vector<std::size_t> encode_cursor;  // per actor (see OpIndex::for_each)
  mutable std::vector<ChangeHash> dep_scratch;     // a change's dependencies' hashes, sorted
  mutable ChangeOpFields op_fields;                // the op being encoded

  OpSet();

  // The index of an actor, added when new. Consecutive changes mostly come from the same
  // actor or one of a few, found among the recent ones inline.
  std::uint32_t intern_actor(std::string_view bytes) {
    for (std::size_t i = 0; i < recent_actors.size(); ++i) {
      const std::uint32_t r = recent_actors[i];
      if (r < actors.size() && same_actor(actors[r], bytes)) {
        for (std::size_t j = i; j > 0; --j) recent_actors[j] = recent_actors[j - 1];
        recent_actors[0] = r;
        return r;
      }
    }
    return intern_actor_slow(bytes);
  }
  // The rest of intern_actor: an actor that is not among the recent ones.
  std::uint32_t intern_actor_slow(std::string_view bytes);
  // Whether two actor ids are the same bytes: most are 16 bytes, compared as two words
  // without a call.
  static bool same_actor(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() != 16) return a == b;
    std::uint64_t x[2], y[2];
    std::memcpy(x, a.data(), 16);
    std::memcpy(y, b.data(), 16);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  }
  std::uint32_t intern_name(std::string_view s);
  std::optional<std::uint32_t> find_actor(std::string_view bytes) const;
  std::uint32_t find_op(std::uint64_t counter, std::uint32_t actor) const;  // kNone if absent
  void index_op(std::uint32_t op);  // an op or a delete record

  // Op indices of either table (see kDelBit); `i` is an op, never kNone or kHead.
  static bool is_del(std::uint32_t i) { return (i & kDelBit) != 0; }
  static std::uint32_t del_index(std::size_t record) {
    return kDelBit | static_cast<std::uint32_t>(record);
  }
  static std::uint32_t record_of(std::uint32_t i) { return i & ~kDelBit; }  // its place in dels
  const DelOp& del_of(std::uint32_t i) const { return dels[record_of(i)]; }
  // Whether index `i` names an op or a delete record the tables hold.
  bool holds(std::uint32_t i) const {
    return is_del(i) ? record_of(i) < dels.size() : i < ops.size();
  }
  std::uint32_t counter_of(std::uint32_t i) const {
    return is_del(i) ? del_of(i).counter : ops[i].counter;
  }
  std::uint32_t actor_of(std::uint32_t i) const {
    return is_del(i) ? del_of(i).actor : ops[i].actor;
  }
  // The key or element an op of `target`'s object on `target`'s own key or element has.
  std::uint32_t key_at(std::uint32_t target) const {
    return ops[target].insert ? target : ops[target].key;
  }
  // Whether an op with these fields is kept as a delete record: a delete that does not insert,
  // with no value or expand flag, of exactly one op of the table on that op's own key or
  // element.
  bool fits_del_record(std::uint64_t action, bool insert, bool expand, bool has_value,
                       std::uint32_t obj, std::uint32_t key,
                       std::span<const std::uint32_t> preds) const {
    if (action != kDel || insert || expand || has_value || preds.size() != 1) return false;
    const std::uint32_t target = preds[0];
    return !is_del(target) && ops[target].obj == obj && key_at(target) == key;
  }
  // The delete record `i` in full, as an Op with its one predecessor (for readers of ops that
  // take either kind).
  Op del_as_op(std::uint32_t i) const {
    const DelOp& d = del_of(i);
    Op o;
    o.action = kDel;
    o.counter = d.counter;
    o.actor = d.actor;
    o.obj = ops[d.target].obj;
    o.key = key_at(d.target);
    o.covered = true;
    o.aux = d.target;
    o.pred_single = true;
    return o;
  }
  // Op `i` of either table, a delete record written out in full into `scratch`.
  const Op& op_at(std::uint32_t i, Op& scratch) const {
    return is_del(i) ? (scratch = del_as_op(i)) : ops[i];
  }

  // Lamport order of two ops.
  bool op_less(const Op& a, const Op& b) const {
    if (a.counter != b.counter) return a.counter < b.counter;
    return actors[a.actor] < actors[b.actor];
  }
  // Lamport order of two ops of either table.
  bool index_less(std::uint32_t a, std::uint32_t b) const {
    return id_less(counter_of(a), actor_of(a), counter_of(b), actor_of(b));
  }
  bool id_less(std::uint64_t ca, std::uint32_t aa, std::uint64_t cb, std::uint32_t ab) const {
    if (ca != cb) return ca < cb;
    return actors[aa] < actors[ab];
  }

  // values
  ValueSlot store_value(const ScalarValue& v);
  ValueSlot store_text(std::string_view s);  // a string value, as store_value stores it
  ScalarValue load_value(const ValueSlot& v) const;
  // Keeps a number's 64 bits in the slot when `fits`, else in the wide table.
  void store_number(ValueSlot& s, std::uint64_t bits, bool fits);
  std::string_view value_text(const ValueSlot& v) const;  // contents of a Str/Bytes slot
  // The number a Bool/Int/Uint/Counter/Timestamp slot holds, as the 64 bits of an int64
  // (a uint64 above INT64_MAX comes back negative, as its bits read).
  std::int64_t slot_int(const ValueSlot& v) const {
    if (v.inline_len == ValueSlot::kWide) return static_cast<std::int64_t>(wide[v.word()]);
    if (v.type == ScalarValue::Type::Uint) return v.word();
    return static_cast<std::int32_t>(v.word());
  }
  // Sizes of the tables beside the op table that values grow, to take back to (see
  // take_back_values): a refused change or a rolled back transaction leaves them as they were.
  struct ValueMark {
    std::size_t pool = 0;
    std::size_t wide = 0;
  };
  ValueMark value_mark() const { return {pool.size(), wide.size()}; }
  void take_back_values(ValueMark m) {
    pool.resize(m.pool);
    wide.resize(m.wide);
  }

  // visibility
  // The ops of one map key, and the ops that set or delete one list element after its insert,
  // form a chain through Op::next that keeps the visible ops ahead of the others: a key
  // written a million times is read and written by its few visible ops, not its history.
  // Chains start at a map entry or at the `next` of an element's insert op; the insert op
  // itself (the element) stands before its chain and is visible or not on its own.
  bool op_visible(const Op& op) const {
    return !op.covered && (op.action == kSet || op.makes_object());
  }
  std::int64_t counter_total(const Op& op) const;
  void refresh_elem(std::uint32_t elem);            // recompute elem_visible and leaf counts
  std::uint32_t winner(std::uint32_t first) const;  // highest visible op from a map entry's
                                                    // first op or an element, kNone if none
  // Calls f(op) for each visible op from a map entry's first op or an element.
  template <class F>
  void for_each_visible(std::uint32_t first, F&& f) const {
    auto i = first;
    if (i != kNone && ops[i].insert) {  // an element: itself, then the ops on it
      if (op_visible(ops[i])) f(i);
      i = ops[i].next;
    }
    for (; i != kNone && op_visible(ops[i]); i = ops[i].next) f(i);
  }
  // The link that starts the chain `op` belongs to; nullptr for an element's insert op.
  std::uint32_t* chain_of(std::uint32_t op);
  // Puts the visible ops of a chain built in any order ahead of the others (after a load).
  void sort_chain(std::uint32_t& head);
  // Sums of the increments of each counter op that has any, wrapping as 64-bit integers do.
  std::unordered_map<std::uint32_t, std::uint64_t> counter_incs;

  // objects
  std::optional<std::uint32_t> object_of(const ObjId& id) const;
  ObjId obj_id(std::uint32_t obj) const;
  std::string op_id_string(std::uint32_t op) const;
  Value value_of(std::uint32_t op) const;

  // sequences
  std::uint64_t elem_index(std::uint32_t elem, bool visible_only) const;  // position of an element
  std::uint32_t nth_visible(const Sequence& s,
                            std::uint64_t n) const;  // element, kNone if out of range
  // Sequences split while applying a batch settle once at its end (see Sequence).
  bool defer_settle = false;
  std::vector<std::uint32_t> unsettled;  // objects
  void settle_all() {
    for (auto o : unsettled) objects[o].seq->settle();
    unsettled.clear();
  }
  // Where an element op inserted after `ref` (kHead for the start) lands by the RGA rule: the
  // leaf in sequence order and the place within it.
  struct SequenceSlot {
    std::size_t leaf = 0;
    std::uint32_t index = 0;
  };
  SequenceSlot insert_slot(const Sequence& s, std::uint32_t ref, std::uint32_t op) const;
  // An element now lives in `leaf`; returns how many visible elements it counts for there.
  std::uint32_t moved_to_leaf(std::uint32_t elem, std::uint32_t leaf);
  // Settles a sequence an insert split, at once or with the batch when settling is deferred.
  void settle_after_insert(std::uint32_t obj, Sequence& s, bool was_settled);
  // Inserts a new element op after `ref` (kHead for the start) following the RGA rule.
  void insert_elem(std::uint32_t obj, std::uint32_t ref, std::uint32_t op);
  // Inserts the `count` ops from `first` on (each after the one before it, the first after
  // `ref`, all with counters above every op of the sequence) in one step (see
  // Sequence::insert_run); their visibility is already set.
  void insert_run(std::uint32_t obj, std::uint32_t ref, std::uint32_t first, std::uint32_t count);
  // Reference element for a local insert before visible index `index`.
  std::uint32_t local_insert_ref(std::uint32_t obj, std::uint64_t index) const;

  // Ops noted for change reports while `log_ops` is on (see Document::take_changes).
  bool log_ops = false;
  bool logged_whole = false;  // a whole document loaded at once
  std::vector<std::uint32_t> logged_ops;

  // op table mutation
  // Adds `succ` to the successors of `target` (first in its list) and hides `target` if
  // `succ` covers it; chains are left to the caller. A delete record keeps no successors.
  void add_succ(std::uint32_t target, std::uint32_t succ);
  // Takes back the successor add_succ added last to `target`.
  void pop_succ(std::uint32_t target);
  // pop_succ, and `target` back ahead in its chain if that shows it again.
  void take_back_succ(std::uint32_t target);
  // Adds a delete record (already pushed to `dels`) to its target, as link_op adds an op.
  void link_del(std::uint32_t del);
  // Takes back the delete record added last, its target's last successor (a rolled back
  // transaction); the record itself stays for the caller to pop.
  void unlink_del(std::uint32_t del);
  // Puts `to` where `from` is in the successors of `target`.
  void replace_succ(std::uint32_t target, std::uint32_t from, std::uint32_t to);
  // Adds `pred` (an op or a delete record) to the predecessors of op `op` (first in its
  // list); nothing else.
  void add_pred(std::uint32_t op, std::uint32_t pred) {
    Op& o = ops[op];
    if (!o.insert) {
      o.pred_single = push_link(pred_links, o.aux, o.pred_single, pred);
      return;
    }
    o.preds_aside = true;
    AsideList& l = insert_preds[op];
    l.single = push_link(pred_links, l.head, l.single, pred);
  }
  // Calls f(index) for each successor / predecessor of `op`, the one added last first.
  template <class F>
  void for_each_succ(const Op& op, F&& f) const {
    for_each_link(succ_links, op.succ, op.succ_single, f);
  }
  template <class F>
  void for_each_pred(const Op& op, F&& f) const {
    if (!op.insert) {
      for_each_link(pred_links, op.aux, op.pred_single, f);
    } else if (op.preds_aside) {
      const auto it = insert_preds.find(static_cast<std::uint32_t>(&op - ops.data()));
      if (it != insert_preds.end())
        for_each_link(pred_links, it->second.head, it->second.single, f);
    }
  }
  struct AsideList {
    std::uint32_t head = kNone;
    bool single = false;
  };
  std::unordered_map<std::uint32_t, AsideList> insert_preds;  // by op index

  // Make ops: the index of the object made; mark ops: the mark's name id (none at a mark's
  // end). Few ops make objects or marks, so the ids live beside the op table, by op index.
  std::uint32_t child(std::uint32_t op) const {
    return ops[op].makes_object() ? made_or_named_of(op) : kNone;
  }
  std::uint32_t mark_name(std::uint32_t op) const {
    return ops[op].action == kMark ? made_or_named_of(op) : kNone;
  }
  std::uint32_t made_or_named_of(std::uint32_t op) const {
    const auto it = made_or_named.find(op);
    return it == made_or_named.end() ? kNone : it->second;
  }
  void set_made_or_name(std::uint32_t op, std::uint32_t id) { made_or_named[op] = id; }
  std::unordered_map<std::uint32_t, std::uint32_t> made_or_named;
  // Drops what lives beside the op table for the ops from `first` on, before they go.
  void forget_ops_from(std::uint32_t first) {
    for (auto i = first; i < ops.size(); ++i) {
      if (ops[i].preds_aside) insert_preds.erase(i);
      if (ops[i].makes_object() || ops[i].action == kMark) made_or_named.erase(i);
    }
  }

  // Moves `op` within its chain after its visibility changed (an element's insert op stands
  // before its chain, not in it, and stays).
  void rechain(std::uint32_t op);
  void unlink_from_chain(std::uint32_t& head, std::uint32_t op);
  void link_into_chain(std::uint32_t& head, std::uint32_t op);
  std::vector<std::uint32_t> newly_covered;  // scratch of link_op
  // Adds an op (already pushed to `ops`) to its object, with its predecessors.
  void link_op(std::uint32_t op_index, std::span<const std::uint32_t> preds);
};

}  // namespace automerge::detail
