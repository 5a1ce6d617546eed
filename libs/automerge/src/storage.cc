// Document chunks: saving the whole document in columnar form and loading it back, and
// rebuilding the change chunks of changes that arrived inside a document.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include "chunk.h"
#include "columns.h"
#include "doc_impl.h"

namespace automerge {

using namespace detail;

namespace {

// Columns of this many bytes or more are DEFLATE-compressed in document chunks.
constexpr std::size_t kDeflateThreshold = 256;
// The raw values (typed and pasted text) make up most of a saved document and shrink the most
// with a thorough search for repeats; the other columns (run-length and delta encoded ids and
// counts) come within a fraction of a percent of that size with a quicker one, in half the time.
constexpr int kValueDeflateLevel = 6;
constexpr int kOtherDeflateLevel = 4;

struct ColumnOut {
  std::uint32_t spec;
  Bytes bytes;
};

void add_col(std::vector<ColumnOut>& cols, std::uint32_t spec, bool keep, Bytes bytes) {
  if (keep && !bytes.empty()) cols.push_back({spec, std::move(bytes)});
}

void write_columns(Writer& meta, Writer& data, std::vector<ColumnOut>& cols, int section,
                   const std::vector<Document::Impl::DeflateMemo>& memo) {
  meta.uleb(cols.size());
  for (auto& c : cols) {
    std::uint32_t spec = c.spec;
    if (c.bytes.size() >= kDeflateThreshold) {
      // Digested only when a stream of the same column and length is at hand.
      std::optional<ChangeHash> digest;
      auto it = std::find_if(memo.begin(), memo.end(), [&](const Document::Impl::DeflateMemo& m) {
        if (m.section != section || m.spec != c.spec || m.plain_size != c.bytes.size())
          return false;
        if (!digest) digest = sha256(as_view(c.bytes));
        return m.plain_digest == *digest;
      });
      const int level = c.spec == kColValue ? kValueDeflateLevel : kOtherDeflateLevel;
      c.bytes = it != memo.end() ? it->compressed : deflate_raw(as_view(c.bytes), level);
      spec |= kDeflateBit;
    }
    meta.uleb(spec);
    meta.uleb(c.bytes.size());
    data.bytes(c.bytes.data(), c.bytes.size());
  }
}

bool is_make_action(std::uint8_t a) {
  return a == kMakeMap || a == kMakeList || a == kMakeText || a == kMakeTable;
}

Error bad_doc(std::string m) { return Error{ErrorCode::MalformedChange, std::move(m)}; }
Error bad_col(std::string m) { return Error{ErrorCode::MalformedColumn, std::move(m)}; }
// More ops than the document's bytes or the op tables can hold.
Error too_many_ops() {
  return Error{ErrorCode::OversizedLength, "document has more operations than its size allows"};
}

}  // namespace

// ---- save -----------------------------------------------------------------------------------

Bytes Document::Impl::save_document() {
  // Actors: the authors of changes, sorted by their bytes (known from each actor's count of
  // changes, without a walk over every change record).
  std::vector<std::uint32_t> used;
  {
    for (std::uint32_t a = 0; a < s.actors.size(); ++a)
      if (a < s.changes_by_actor.size() && s.changes_by_actor[a].count > 0) used.push_back(a);
    std::sort(used.begin(), used.end(), [&](auto a, auto b) { return s.actors[a] < s.actors[b]; });
  }
  std::vector<std::uint32_t> rank(s.actors.size(), 0);
  for (std::size_t i = 0; i < used.size(); ++i) rank[used[i]] = static_cast<std::uint32_t>(i);

  Writer w;
  w.uleb(used.size());
  for (auto a : used) w.prefixed(s.actors[a]);
  std::vector<ChangeHash> head_hashes;
  for (auto h : s.heads) head_hashes.push_back(s.changes[h].hash);
  std::sort(head_hashes.begin(), head_hashes.end());
  w.uleb(head_hashes.size());
  for (auto& h : head_hashes) w.bytes(h.data(), 32);

  // Change columns.
  std::vector<ColumnOut> change_cols;
  {
    RleEncoder<std::uint64_t> actor, dep_group, extra_meta;
    DeltaEncoder seq, max_op, time, dep_index;
    RleEncoder<std::string_view> message;
    Writer extra_raw;
    std::vector<std::uint32_t> deps;
    for (std::uint32_t ci = 0; ci < s.changes.size(); ++ci) {
      const ChangeRecord& c = s.changes[ci];
      actor.append(std::uint64_t{rank[c.actor]});
      seq.append(c.seq);
      max_op.append(c.max_op());
      time.append(static_cast<std::uint64_t>(s.time(ci)));
      if (auto m = s.change_messages.get(ci); m != kNone)
        message.append(std::string_view(s.strings[m]));
      else
        message.append_null();
      // Dependencies in the order of their hashes, as the change itself lists them.
      const auto change_deps = s.deps(ci);
      deps.assign(change_deps.begin(), change_deps.end());
      if (deps.size() > 1)
        std::sort(deps.begin(), deps.end(),
                  [&](auto a, auto b) { return s.changes[a].hash < s.changes[b].hash; });
      dep_group.append(std::uint64_t{deps.size()});
      for (auto d : deps) dep_index.append(std::uint64_t{d});
      // Extra bytes are stored as a bytes value, empty ones included.
      auto extra = s.extra(ci);
      extra_meta.append(std::uint64_t{extra.size() << 4 | kValBytes});
      extra_raw.bytes(extra);
    }
    add_col(change_cols, 1, actor.any_value(), actor.finish());
    add_col(change_cols, 3, seq.any_value(), seq.finish());
    add_col(change_cols, 19, max_op.any_value(), max_op.finish());
    add_col(change_cols, 35, time.any_value(), time.finish());
    add_col(change_cols, 53, message.any_value(), message.finish());
    add_col(change_cols, 64, true, dep_group.finish());
    add_col(change_cols, 67, true, dep_index.finish());
    add_col(change_cols, 86, true, extra_meta.finish());
    add_col(change_cols, 87, true, extra_raw.take());
  }

  // Op columns: objects by id, map keys by bytes, list elements in order, ops by id.
  std::vector<ColumnOut> op_cols;
  {
    RleEncoder<std::uint64_t> obj_actor, obj_ctr, key_actor, id_actor, action, val_meta, succ_group,
        succ_actor;
    DeltaEncoder key_ctr, id_ctr, succ_ctr;
    RleEncoder<std::string_view> key_str, mark_name;
    BoolEncoder insert, expand;
    Writer raw;
    std::vector<std::uint32_t> objs(s.objects.size());
    for (std::uint32_t i = 0; i < objs.size(); ++i) objs[i] = i;
    std::sort(objs.begin() + 1, objs.end(), [&](auto a, auto b) {
      return s.op_less(s.ops[s.objects[a].create_op], s.ops[s.objects[b].create_op]);
    });
    std::vector<std::uint32_t> succs;
    std::vector<std::uint32_t> group;
    auto emit = [&](std::uint32_t oi, const Object& obj, std::uint32_t i) {
      const Op& op = s.ops[i];
      if (oi == 0) {
        obj_actor.append_null();
        obj_ctr.append_null();
      } else {
        const Op& c = s.ops[obj.create_op];
        obj_actor.append(std::uint64_t{rank[c.actor]});
        obj_ctr.append(c.counter);
      }
      if (obj.map) {
        key_actor.append_null();
        key_ctr.append_null();
        key_str.append(std::string_view(s.names[op.key]));
      } else {
        std::uint32_t k = op.insert ? op.key : op.key;
        if (k == kHead) {
          key_actor.append_null();
          key_ctr.append(std::uint64_t{0});
        } else {
          key_actor.append(std::uint64_t{rank[s.ops[k].actor]});
          key_ctr.append(s.ops[k].counter);
        }
        key_str.append_null();
      }
      id_actor.append(std::uint64_t{rank[op.actor]});
      id_ctr.append(op.counter);
      insert.append(op.insert);
      action.append(std::uint64_t{op.action});
      val_meta.append(s.encode_slot(op.value, raw));
      succs.clear();
      s.for_each_succ(op, [&](std::uint32_t x) { succs.push_back(x); });
      if (succs.size() > 1)
        std::sort(succs.begin(), succs.end(), [&](auto a, auto b) { return s.index_less(a, b); });
      succ_group.append(std::uint64_t{succs.size()});
      for (auto x : succs) {
        succ_actor.append(std::uint64_t{rank[s.actor_of(x)]});
        succ_ctr.append(s.counter_of(x));
      }
      expand.append(op.expand);
      if (const auto name = s.mark_name(i); name != kNone)
        mark_name.append(std::string_view(s.names[name]));
      else
        mark_name.append_null();
    };
    for (auto oi : objs) {
      const Object& obj = s.objects[oi];
      if (obj.map) {
        for (auto& [key, first] : *obj.map) {
          group.clear();
          for (auto i = first; i != kNone; i = s.ops[i].next)
            if (s.ops[i].action != kDel) group.push_back(i);
          std::sort(group.begin(), group.end(),
                    [&](auto a, auto b) { return s.op_less(s.ops[a], s.ops[b]); });
          for (auto i : group) emit(oi, obj, i);
        }
      } else {
        auto& seq = *obj.seq;
        for (std::size_t li = 0; li < seq.leaf_count(); ++li) {
          for (auto e : seq.leaf_at(li).elems) {
            emit(oi, obj, e);
            if (s.ops[e].next == kNone) continue;
            group.clear();
            for (auto i = s.ops[e].next; i != kNone; i = s.ops[i].next)
              if (s.ops[i].action != kDel) group.push_back(i);
            std::sort(group.begin(), group.end(),
                      [&](auto a, auto b) { return s.op_less(s.ops[a], s.ops[b]); });
            for (auto i : group) emit(oi, obj, i);
          }
        }
      }
    }
    add_col(op_cols, kColObjActor, obj_actor.any_value(), obj_actor.finish());
    add_col(op_cols, kColObjCounter, obj_ctr.any_value(), obj_ctr.finish());
    add_col(op_cols, kColKeyActor, key_actor.any_value(), key_actor.finish());
    add_col(op_cols, kColKeyCounter, key_ctr.any_value(), key_ctr.finish());
    add_col(op_cols, kColKeyString, key_str.any_value(), key_str.finish());
    add_col(op_cols, kColIdActor, id_actor.any_value(), id_actor.finish());
    add_col(op_cols, kColIdCounter, id_ctr.any_value(), id_ctr.finish());
    add_col(op_cols, kColInsert, true, insert.finish());
    add_col(op_cols, kColAction, true, action.finish());
    add_col(op_cols, kColValueMeta, true, val_meta.finish());
    add_col(op_cols, kColValue, true, raw.take());
    add_col(op_cols, kColSuccGroup, true, succ_group.finish());
    add_col(op_cols, kColSuccActor, true, succ_actor.finish());
    add_col(op_cols, kColSuccCounter, true, succ_ctr.finish());
    add_col(op_cols, kColExpand, expand.any_true(), expand.finish());
    add_col(op_cols, kColMarkName, mark_name.any_value(), mark_name.finish());
  }
  Writer change_meta, change_data, op_meta, op_data;
  write_columns(change_meta, change_data, change_cols, 0, deflate_memo);
  write_columns(op_meta, op_data, op_cols, 1, deflate_memo);
  w.bytes(change_meta.data(), change_meta.size());
  w.bytes(op_meta.data(), op_meta.size());
  w.bytes(change_data.data(), change_data.size());
  w.bytes(op_data.data(), op_data.size());
  for (auto& h : head_hashes) w.uleb(s.change_index.at(h));
  Bytes body = w.take();
  return make_chunk(ChunkType::Document, as_view(body), nullptr);
}

// ---- rebuilding change chunks ----------------------------------------------------------------

Bytes Document::Impl::change_raw(std::uint32_t ci) const {
  Bytes out;
  s.encode_change(ci, &out);
  return out;
}

// ---- load -----------------------------------------------------------------------------------

namespace {

struct DocColumns {
  std::map<std::uint32_t, std::string_view> cols;
  std::vector<Bytes> inflated;
  std::vector<std::pair<std::uint32_t, std::string_view>> compressed;  // spec, DEFLATE stream
  std::string_view get(std::uint32_t spec) const {
    auto it = cols.find(spec);
    return it == cols.end() ? std::string_view() : it->second;
  }
};

Result<std::vector<std::pair<std::uint32_t, std::uint64_t>>> read_layout(Reader& r) {
  std::vector<std::pair<std::uint32_t, std::uint64_t>> layout;
  std::uint64_t n = r.uleb();
  if (!r.ok()) return std::unexpected(r.error());
  if (n > r.remaining())
    return std::unexpected(Error{ErrorCode::OversizedLength, "column count exceeds the input"});
  std::uint32_t prev = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t spec = r.uleb();
    std::uint64_t len = r.uleb();
    if (!r.ok()) return std::unexpected(r.error());
    if (spec > UINT32_MAX) return std::unexpected(bad_col("column id exceeds 32 bits"));
    std::uint32_t plain = static_cast<std::uint32_t>(spec) & ~kDeflateBit;
    if (i > 0 && plain <= prev)
      return std::unexpected(bad_col("column ids are not sorted and unique"));
    prev = plain;
    layout.emplace_back(static_cast<std::uint32_t>(spec), len);
  }
  return layout;
}

Status take_columns(Reader& r, const std::vector<std::pair<std::uint32_t, std::uint64_t>>& layout,
                    DocColumns& out, std::size_t& budget) {
  for (auto& [spec, len] : layout) {
    if (len > r.remaining())
      return std::unexpected(Error{ErrorCode::Truncated, "column data is truncated"});
    auto data = r.take(len);
    if (spec & kDeflateBit) {
      auto inflated = inflate_within(data, budget);
      if (!inflated) return std::unexpected(inflated.error());
      out.inflated.push_back(std::move(*inflated));
      out.cols[spec & ~kDeflateBit] = as_view(out.inflated.back());
      out.compressed.emplace_back(spec & ~kDeflateBit, data);
    } else {
      out.cols[spec] = data;
    }
  }
  return {};
}

// Rows of a run-length column of unsigned values and the sum of its values, each capped at
// `cap`: the tables a load fills are sized from these at once, so that they are neither copied
// as they grow nor faulted in page by page. Reads runs, not rows; a malformed column just
// gives a short count (the decoders report the error).
struct ColumnTotals {
  std::uint64_t rows = 0;
  std::uint64_t sum = 0;
};
ColumnTotals column_totals(std::string_view column, std::uint64_t cap) {
  Reader r(column);
  ColumnTotals t;
  while (!r.done() && r.ok() && t.rows < cap) {
    const std::int64_t n = r.sleb();
    if (!r.ok()) break;
    if (n > 0) {
      const std::uint64_t v = r.uleb();
      const auto count = static_cast<std::uint64_t>(n);
      t.rows += count;
      if (v != 0) t.sum += v >= cap || count >= cap ? cap : v * count;
    } else if (n < 0) {
      for (std::int64_t i = 0; i > n && r.ok() && t.rows < cap; --i, ++t.rows)
        t.sum += std::min(r.uleb(), cap);
    } else {
      t.rows += r.uleb();
    }
    t.sum = std::min(t.sum, cap);
  }
  t.rows = std::min(t.rows, cap);
  return t;
}

// Per actor, (counter, op index) sorted by counter; the op index is built from it once every op
// is known.
using OpsByActor = std::vector<std::vector<std::pair<std::uint64_t, std::uint32_t>>>;

// Per actor, the lowest and highest counter named by an op or a successor and how many times:
// gathered while decoding, so that the op table is not walked again for them.
struct CounterBounds {
  std::vector<std::uint64_t> lo, hi, count;
  explicit CounterBounds(std::size_t actors)
      : lo(actors, UINT64_MAX), hi(actors, 0), count(actors, 0) {}
  void note(std::uint32_t actor, std::uint64_t counter) {
    lo[actor] = std::min(lo[actor], counter);
    hi[actor] = std::max(hi[actor], counter);
    ++count[actor];
  }
};

struct PendingSucc {
  std::uint64_t counter;
  std::uint32_t actor;
};

struct PendingKey {
  std::uint32_t op;
  std::uint64_t counter;
  std::uint32_t actor;
};

Status finish_document_load(Document::Impl& d, const DocColumns& cc, const DocColumns& oc,
                            std::uint64_t succ_count, const LargeVector<PendingKey>& insert_keys,
                            const CounterBounds& bounds, const std::vector<ChangeHash>& heads);

}  // namespace

Status Document::Impl::load_document_chunk(std::string_view body, std::size_t* inflate_budget) {
  Reader r(body);
  // All inflated columns together stay within the load's budget (or the chunk's own).
  std::size_t own_budget = inflation_budget(body.size());
  std::size_t& budget = inflate_budget ? *inflate_budget : own_budget;
  std::uint64_t nactors = r.uleb();
  if (!r.ok()) return std::unexpected(r.error());
  if (nactors > r.remaining())
    return std::unexpected(Error{ErrorCode::OversizedLength, "actor count exceeds the input"});
  std::vector<std::string> actor_list;
  for (std::uint64_t i = 0; i < nactors; ++i) {
    actor_list.emplace_back(r.prefixed());
    if (!r.ok()) return std::unexpected(r.error());
    if (i > 0 && !(actor_list[i - 1] < actor_list[i]))
      return std::unexpected(bad_doc("document actors are not sorted"));
  }
  for (auto& a : actor_list) s.intern_actor(a);
  std::uint64_t nheads = r.uleb();
  if (!r.ok()) return std::unexpected(r.error());
  if (nheads > r.remaining() / 32)
    return std::unexpected(Error{ErrorCode::OversizedLength, "head count exceeds the input"});
  std::vector<ChangeHash> heads;
  for (std::uint64_t i = 0; i < nheads; ++i) {
    auto h = r.take(32);
    heads.emplace_back(
        std::span<const std::uint8_t, 32>(reinterpret_cast<const std::uint8_t*>(h.data()), 32));
  }
  auto change_layout = read_layout(r);
  if (!change_layout) return std::unexpected(change_layout.error());
  auto op_layout = read_layout(r);
  if (!op_layout) return std::unexpected(op_layout.error());
  DocColumns cc, oc;
  if (auto st = take_columns(r, *change_layout, cc, budget); !st) return st;
  if (auto st = take_columns(r, *op_layout, oc, budget); !st) return st;
  // The heads index that may follow is not needed: heads are checked against the changes.

  const auto na = static_cast<std::uint32_t>(actor_list.size());
  const std::size_t max_rows = body.size() * 1024 + 65536;

  // ---- ops ----
  RleDecoder<std::uint64_t> obj_actor(oc.get(kColObjActor)), obj_ctr(oc.get(kColObjCounter)),
      key_actor(oc.get(kColKeyActor)), id_actor(oc.get(kColIdActor)), action(oc.get(kColAction)),
      val_meta(oc.get(kColValueMeta)), succ_group(oc.get(kColSuccGroup)),
      succ_actor(oc.get(kColSuccActor));
  DeltaDecoder key_ctr(oc.get(kColKeyCounter)), id_ctr(oc.get(kColIdCounter)),
      succ_ctr(oc.get(kColSuccCounter));
  RleDecoder<std::string_view> key_str(oc.get(kColKeyString)), mark_name(oc.get(kColMarkName));
  BoolDecoder insert(oc.get(kColInsert)), expand(oc.get(kColExpand));
  Reader raw(oc.get(kColValue));

  // Successor ids are only checked and counted here; they are decoded again once every op is
  // indexed, rather than held in a table of their own.
  std::uint64_t succ_count = 0;
  LargeVector<PendingKey> insert_keys;
  // The tables are sized from the op and successor counts the columns give (nearly every
  // implied delete becomes a delete record), bounded by max_rows. Counts beyond a few tens of
  // millions are left to grow as they come: a claimed count is not yet checked against the rows
  // actually present.
  constexpr std::uint64_t kReserveCap = std::uint64_t{1} << 24;
  const std::uint64_t cap = std::min<std::uint64_t>(max_rows, kReserveCap);
  const ColumnTotals rows = column_totals(oc.get(kColAction), cap);
  const ColumnTotals succs = column_totals(oc.get(kColSuccGroup), cap);
  reserve_large(s.ops, rows.rows);
  reserve_large(s.dels, s.dels.size() + succs.sum);
  reserve_large(s.succ_links, s.succ_links.size() + succs.sum);
  reserve_large(s.pred_links, s.pred_links.size() + succs.sum);
  CounterBounds bounds(na);
  std::map<std::pair<std::uint64_t, std::uint32_t>, std::uint32_t> objects_by_id;
  std::uint32_t cur_obj = kNone;
  std::uint64_t cur_obj_ctr = UINT64_MAX;
  std::uint32_t cur_obj_actor = kNone;
  std::uint32_t cur_elem = kNone;
  for (;;) {
    std::uint64_t act = 0;
    bool act_null = true;
    if (!action.next(act, act_null)) break;
    if (act_null || act > 255) return std::unexpected(bad_col("operation without a valid action"));
    if (act == kDel) return std::unexpected(bad_doc("document holds an explicit delete operation"));
    if (s.ops.size() >= max_rows || s.ops.size() >= kMaxTableOps)
      return std::unexpected(too_many_ops());
    Op op;
    auto oa = obj_actor.next_opt();
    auto octr = obj_ctr.next_opt();
    if (oa.has_value() != octr.has_value())
      return std::unexpected(bad_col("object actor and counter disagree"));
    if (oa && *oa >= na) return std::unexpected(bad_col("object actor index out of range"));
    std::uint64_t obj_c = octr.value_or(0);
    std::uint32_t obj_a = oa ? static_cast<std::uint32_t>(*oa) : kNone;
    if (obj_c != cur_obj_ctr || obj_a != cur_obj_actor) {
      if (obj_c == 0) {
        cur_obj = 0;
      } else {
        auto it = objects_by_id.find({obj_c, obj_a});
        if (it == objects_by_id.end())
          return std::unexpected(bad_doc("operation targets an unknown object"));
        cur_obj = it->second;
      }
      cur_obj_ctr = obj_c;
      cur_obj_actor = obj_a;
      cur_elem = kNone;
    }
    op.obj = cur_obj;
    const bool is_map = s.objects[cur_obj].map != nullptr;
    auto ka = key_actor.next_opt();
    auto kc = key_ctr.next_opt();
    auto ks = key_str.next_opt();
    op.insert = insert.next();
    auto ia = id_actor.next_opt();
    auto ic = id_ctr.next_opt();
    if (!ia || !ic || *ia >= na || *ic == 0)
      return std::unexpected(bad_col("operation without a valid id"));
    if (*ic > kMaxOpCounter) return std::unexpected(bad_doc("op counter too large"));
    op.actor = static_cast<std::uint32_t>(*ia);
    op.counter = *ic;
    op.action = static_cast<std::uint8_t>(act);
    bounds.note(op.actor, op.counter);
    auto idx = static_cast<std::uint32_t>(s.ops.size());
    if (is_map) {
      if (!ks || op.insert) return std::unexpected(bad_doc("map operation without a string key"));
      op.key = s.intern_name(*ks);
    } else {
      if (ks || !kc) return std::unexpected(bad_doc("list operation without an element key"));
      if (op.insert) {
        if (*kc == 0) {
          op.key = kHead;
        } else {
          if (!ka || *ka >= na) return std::unexpected(bad_col("key actor index out of range"));
          if (cur_elem != kNone && *kc == s.ops[cur_elem].counter && *ka == s.ops[cur_elem].actor) {
            op.key = cur_elem;  // typed after the element just before it, the common case
          } else {
            op.key = kNone;  // resolved once every op is indexed
            if (insert_keys.empty()) reserve_large(insert_keys, std::size_t{1} << 12);
            insert_keys.push_back({idx, *kc, static_cast<std::uint32_t>(*ka)});
          }
        }
      } else {
        if (cur_elem == kNone || !ka || *kc != s.ops[cur_elem].counter ||
            *ka != s.ops[cur_elem].actor) {
          return std::unexpected(bad_doc("list operation does not follow its element"));
        }
        op.key = cur_elem;
      }
    }
    op.expand = expand.next();
    auto mn = mark_name.next_opt();
    const std::uint64_t vm = val_meta.next_opt().value_or(0);
    if ((vm & 15) == kValStr) {  // most values of a document: no ScalarValue on the way
      if ((vm >> 4) > raw.remaining())
        return std::unexpected(
            Error{ErrorCode::Truncated, "value column is shorter than its metadata says"});
      op.value = s.store_text(raw.take(vm >> 4));
    } else {
      auto v = decode_value(vm, raw);
      if (!v) return std::unexpected(v.error());
      op.value = s.store_value(*v);
    }
    auto sg = succ_group.next_opt().value_or(0);
    // A counter incremented in every change has as many successors as there are changes, and
    // their run-length encoded ids take a few bytes in all: the group is bounded by the size
    // of the input, not of its column.
    if (sg > max_rows - succ_count)
      return std::unexpected(
          Error{ErrorCode::OversizedLength, "document has more successors than its size allows"});
    for (std::uint64_t i = 0; i < sg; ++i) {
      auto sa = succ_actor.next_opt();
      auto sc = succ_ctr.next_opt();
      if (!sa || !sc || *sa >= na || *sc == 0)
        return std::unexpected(bad_col("successor columns are shorter than their group"));
      bounds.note(static_cast<std::uint32_t>(*sa), *sc);
    }
    succ_count += sg;
    s.ops.push_back(op);
    if (mn && op.action == kMark) s.set_made_or_name(idx, s.intern_name(*mn));
    Op& stored = s.ops[idx];
    if (is_make_action(stored.action)) {
      Object child;
      child.type = stored.action == kMakeList   ? ObjType::List
                   : stored.action == kMakeText ? ObjType::Text
                                                : ObjType::Map;
      child.create_op = idx;
      if (child.type == ObjType::Map)
        child.map = std::make_unique<std::map<std::string, std::uint32_t>>();
      else
        child.seq = std::make_unique<Sequence>();
      s.set_made_or_name(idx, static_cast<std::uint32_t>(s.objects.size()));
      if (!objects_by_id.emplace(std::make_pair(stored.counter, stored.actor), s.child(idx))
               .second) {
        return std::unexpected(bad_doc("two objects share an id"));
      }
      s.objects.push_back(std::move(child));
    }
    Object& o = s.objects[cur_obj];
    if (is_map) {
      auto [it, fresh] = emplace_key(*o.map, s.names[stored.key], idx);
      if (!fresh) {
        stored.next = it->second;
        it->second = idx;
      }
    } else if (stored.insert) {
      o.seq->append(idx, false, &stored.aux);
      cur_elem = idx;
    } else {
      Op& elem = s.ops[cur_elem];
      stored.next = elem.next;
      elem.next = idx;
    }
  }
  for (Reader* rd : {&obj_actor.reader(), &obj_ctr.reader(), &key_actor.reader(),
                     &id_actor.reader(), &action.reader(), &val_meta.reader(), &succ_group.reader(),
                     &succ_actor.reader(), &key_ctr.reader(), &id_ctr.reader(), &succ_ctr.reader(),
                     &key_str.reader(), &mark_name.reader(), &insert.reader(), &expand.reader()}) {
    if (!rd->ok()) return std::unexpected(rd->error());
  }
  if (!obj_actor.done() || !obj_ctr.done() || !key_actor.done() || !key_ctr.done() ||
      !key_str.done() || !id_actor.done() || !id_ctr.done() || !val_meta.done() ||
      !succ_group.done() || !succ_actor.done() || !succ_ctr.done() || !raw.done() ||
      !mark_name.done()) {
    return std::unexpected(bad_col("operation columns have different lengths"));
  }
  if (auto st = finish_document_load(*this, cc, oc, succ_count, insert_keys, bounds, heads); !st)
    return st;
  for (int section = 0; section < 2; ++section) {
    DocColumns& dc = section == 0 ? cc : oc;
    for (auto& [spec, stream] : dc.compressed) {
      auto plain = dc.get(spec);
      deflate_memo.push_back(
          {section, spec, plain.size(), sha256(plain), Bytes(stream.begin(), stream.end())});
    }
  }
  return {};
}

namespace {

Status finish_document_load(Document::Impl& d, const DocColumns& cc, const DocColumns& oc,
                            std::uint64_t succ_count, const LargeVector<PendingKey>& insert_keys,
                            const CounterBounds& bounds, const std::vector<ChangeHash>& heads) {
  OpSet& s = d.s;
  const auto loaded = static_cast<std::uint32_t>(s.ops.size());
  // Op ids are resolved through a direct counter table per actor when the actor's counters
  // (of its ops and of the successors naming it) are dense enough; a document's ops come in
  // document order, so this also yields each actor's sorted index without sorting. Sparse
  // actors fall back to sorting and binary search.
  const auto nact = static_cast<std::uint32_t>(s.actors.size());
  const auto& lo = bounds.lo;
  const auto& hi = bounds.hi;
  const auto& cnt = bounds.count;
  std::vector<LargeVector<std::uint32_t>> dense(nact);
  // All tables together stay within a few entries per op, however many actors there are.
  std::uint64_t budget = 4 * (std::uint64_t{loaded} + succ_count) + 4096;
  for (std::uint32_t a = 0; a < nact; ++a) {
    if (cnt[a] == 0 || hi[a] - lo[a] >= cnt[a] * 4 + 1024 || hi[a] - lo[a] >= budget) continue;
    budget -= hi[a] - lo[a] + 1;
    reserve_large(dense[a], hi[a] - lo[a] + 1);
    dense[a].assign(hi[a] - lo[a] + 1, kNone);
  }
  // Dense actors' ops go straight into their tables; sparse actors' into sorted lists, sized
  // from the counts (no growing, no copying).
  OpsByActor by_actor(nact);
  auto sort_index = [&](std::uint32_t a) {
    auto& v = by_actor[a];
    if (!std::is_sorted(v.begin(), v.end())) std::sort(v.begin(), v.end());
  };
  for (std::uint32_t a = 0; a < nact; ++a)
    if (dense[a].empty() && cnt[a] > 0) by_actor[a].reserve(cnt[a]);
  for (std::uint32_t i = 0; i < loaded; ++i) {
    const Op& op = s.ops[i];
    if (dense[op.actor].empty()) {
      by_actor[op.actor].emplace_back(op.counter, i);
      continue;
    }
    auto& slot = dense[op.actor][op.counter - lo[op.actor]];
    if (slot != kNone) return std::unexpected(bad_doc("two operations share an id"));
    slot = i;
  }
  for (std::uint32_t a = 0; a < nact; ++a) {
    if (!dense[a].empty()) continue;
    sort_index(a);
    auto& v = by_actor[a];
    for (std::size_t i = 1; i < v.size(); ++i)
      if (v[i].first == v[i - 1].first)
        return std::unexpected(bad_doc("two operations share an id"));
  }
  auto lookup = [&](std::uint64_t counter, std::uint32_t actor) -> std::uint32_t {
    if (dense[actor].empty()) {
      auto& v = by_actor[actor];
      auto it = std::lower_bound(v.begin(), v.end(), std::make_pair(counter, std::uint32_t{0}));
      return it != v.end() && it->first == counter ? it->second : kNone;
    }
    if (counter < lo[actor] || counter > hi[actor]) return kNone;
    return dense[actor][counter - lo[actor]];
  };
  for (auto& k : insert_keys) {
    auto e = lookup(k.counter, k.actor);
    if (e == kNone || e >= loaded || !s.ops[e].insert || s.ops[e].obj != s.ops[k.op].obj) {
      return std::unexpected(bad_doc("insert refers to an unknown element"));
    }
    s.ops[k.op].key = e;
  }
  // Successors; ids with no op are deletes, which documents leave implicit. A delete met once
  // is a delete record of the op that names it; met again, it deletes several ops (values of a
  // map key set concurrently) and becomes an op of the table, on the key they share.
  std::unordered_map<std::uint64_t, std::uint32_t> del_ops;  // implied deletes of sparse actors
  std::vector<std::uint32_t> touched_actors;
  std::vector<std::uint64_t> sparse_dels;  // their keys in del_ops
  std::size_t promoted = 0;                // delete records that became ops (left unused)
  auto del_key = [&](std::uint64_t counter, std::uint32_t actor) {
    return counter * s.actors.size() + actor;
  };
  // The successor columns were checked while the ops were read: every group has its ids.
  RleDecoder<std::uint64_t> succ_group(oc.get(kColSuccGroup)), succ_actor(oc.get(kColSuccActor));
  DeltaDecoder succ_ctr(oc.get(kColSuccCounter));
  for (std::uint32_t i = 0; i < loaded; ++i) {
    const std::uint64_t group = succ_group.next_opt().value_or(0);
    for (std::uint64_t k = 0; k < group; ++k) {
      const PendingSucc id{succ_ctr.next_opt().value_or(0),
                           static_cast<std::uint32_t>(succ_actor.next_opt().value_or(0))};
      auto t = lookup(id.counter, id.actor);
      if (t == kNone || t >= loaded) {
        std::uint32_t* slot = nullptr;
        if (dense[id.actor].empty()) {
          const std::uint64_t key = del_key(id.counter, id.actor);
          auto [it, fresh] = del_ops.try_emplace(key, kNone);
          if (fresh) {
            touched_actors.push_back(id.actor);
            sparse_dels.push_back(key);
          }
          slot = &it->second;
        } else {
          slot = &dense[id.actor][id.counter - lo[id.actor]];
        }
        if (*slot == kNone) {
          if (s.dels.size() >= kMaxTableOps) return std::unexpected(too_many_ops());
          *slot = OpSet::del_index(s.dels.size());
          s.dels.push_back({static_cast<std::uint32_t>(id.counter), id.actor, i});
        } else if (OpSet::is_del(*slot)) {
          if (s.ops.size() >= kMaxTableOps) return std::unexpected(too_many_ops());
          // The record in full (its one predecessor, the target, included) joins the chain.
          Op del = s.del_as_op(*slot);
          const auto di = static_cast<std::uint32_t>(s.ops.size());
          Object& o = s.objects[del.obj];
          std::uint32_t& head = o.map ? (*o.map)[s.names[del.key]] : s.ops[del.key].next;
          del.next = head;
          head = di;
          s.ops.push_back(del);
          s.replace_succ(del.aux, *slot, di);
          *slot = di;
          ++promoted;
        }
        t = *slot;
        if (s.counter_of(t) != id.counter || s.actor_of(t) != id.actor) {
          return std::unexpected(bad_doc("operation counters are out of range"));
        }
      } else if (s.ops[t].obj != s.ops[i].obj) {
        return std::unexpected(bad_doc("successor belongs to another object"));
      }
      s.add_succ(i, t);
      if (!OpSet::is_del(t)) s.add_pred(t, i);  // a delete record's predecessor is its target
    }
  }
  for (auto key : sparse_dels) {
    const std::uint32_t op = del_ops[key];
    by_actor[s.actor_of(op)].emplace_back(s.counter_of(op), op);
  }
  std::sort(touched_actors.begin(), touched_actors.end());
  touched_actors.erase(std::unique(touched_actors.begin(), touched_actors.end()),
                       touched_actors.end());
  for (auto a : touched_actors) sort_index(a);
  // Every op and implied delete is named by its id, so the bounds hold the highest counter.
  for (std::uint32_t a = 0; a < nact; ++a)
    if (cnt[a] > 0) s.max_op = std::max(s.max_op, hi[a]);
  // Chains in document order put their visible ops first; then the visibility of elements.
  for (auto& o : s.objects) {
    if (o.map) {
      for (auto& entry : *o.map) s.sort_chain(entry.second);
      continue;
    }
    o.seq->finish_bulk([&](std::uint32_t e) {
      Op& op = s.ops[e];
      s.sort_chain(op.next);
      op.elem_visible = op.action != kMark &&
                        (s.op_visible(op) || (op.next != kNone && s.op_visible(s.ops[op.next])));
      return op.elem_visible;
    });
  }

  // ---- changes ----
  const auto na = static_cast<std::uint32_t>(s.actors.size());
  RleDecoder<std::uint64_t> actor(cc.get(1)), dep_group(cc.get(64)), extra_meta(cc.get(86));
  DeltaDecoder seq(cc.get(3)), max_op(cc.get(19)), time(cc.get(35)), dep_index(cc.get(67));
  RleDecoder<std::string_view> message(cc.get(53));
  Reader extra_raw(cc.get(87));
  std::vector<std::uint64_t> actor_max(na, 0);
  std::vector<std::size_t> op_cursor(na, 0);
  // Sized from the columns' own counts: a document of a few large changes must not hold
  // a table sized for one change per op.
  const std::uint64_t change_cap = s.ops.size() + s.dels.size() + 16;
  const ColumnTotals change_rows = column_totals(cc.get(1), change_cap);
  const ColumnTotals dep_count = column_totals(cc.get(64), change_cap);
  reserve_large(s.changes, change_rows.rows);
  reserve_large(s.dep_pool, dep_count.sum);
  std::vector<std::uint32_t> deps;
  std::size_t ops_claimed = 0;
  for (;;) {
    std::uint64_t a = 0;
    bool null = true;
    if (!actor.next(a, null)) break;
    if (null || a >= na) return std::unexpected(bad_col("change actor index out of range"));
    if (s.changes.size() >= s.ops.size() + s.dels.size() + cc.get(1).size() * 1024 + 1024) {
      return std::unexpected(
          Error{ErrorCode::OversizedLength, "document has more changes than its size allows"});
    }
    ChangeRecord rec;
    rec.actor = static_cast<std::uint32_t>(a);
    auto sq = seq.next_opt();
    auto mo = max_op.next_opt();
    auto tm = time.next_opt();
    if (!sq || !mo) return std::unexpected(bad_col("change without seq or max op"));
    if (*mo > kMaxOpCounter) return std::unexpected(bad_doc("op counter too large"));
    const std::uint64_t change_max_op = *mo;
    const auto change_time = static_cast<std::int64_t>(tm.value_or(0));
    auto msg = message.next_opt();
    std::optional<std::string> msg_text;
    if (msg) msg_text = std::string(*msg);
    deps.clear();
    auto ng = dep_group.next_opt().value_or(0);
    auto ci = static_cast<std::uint32_t>(s.changes.size());
    if (ng > ci)
      return std::unexpected(
          Error{ErrorCode::DependencyCycle, "change depends on changes that follow it"});
    for (std::uint64_t k = 0; k < ng; ++k) {
      auto di = dep_index.next_opt();
      if (!di) return std::unexpected(bad_col("dependency columns are shorter than their group"));
      if (*di >= ci) {
        return std::unexpected(Error{
            ErrorCode::DependencyCycle,
            "change " + std::to_string(ci) + " depends on a change that does not precede it"});
      }
      deps.push_back(static_cast<std::uint32_t>(*di));
    }
    // Extra bytes are a bytes value (empty for nearly every change); other values count as none.
    const std::uint64_t em = extra_meta.next_opt().value_or(0);
    std::string_view extra_bytes;
    if ((em & 15) == kValBytes) {
      if ((em >> 4) > extra_raw.remaining())
        return std::unexpected(
            Error{ErrorCode::Truncated, "value column is shorter than its metadata says"});
      extra_bytes = extra_raw.take(em >> 4);
    } else if (auto extra = decode_value(em, extra_raw); !extra) {
      return std::unexpected(extra.error());
    }
    // Ops of this change: the actor's counters after its previous change, up to max op.
    if (*sq != std::uint64_t{s.changes_by_actor[rec.actor].count} + 1) {
      return std::unexpected(bad_doc("changes of an actor are missing or out of order"));
    }
    rec.seq = static_cast<std::uint32_t>(*sq);
    if (change_max_op < actor_max[rec.actor])
      return std::unexpected(bad_doc("max op of an actor goes backwards"));
    // Each actor's changes claim its ops in counter order: a cursor per actor (into its sorted
    // list, or its counter table) replaces a search.
    std::uint64_t count = 0;
    std::uint64_t first_counter = 0;
    if (const auto& table = dense[rec.actor]; table.empty()) {
      auto& idx = by_actor[rec.actor];
      const std::size_t first = op_cursor[rec.actor];
      std::size_t end = first;
      while (end < idx.size() && idx[end].first <= change_max_op) ++end;
      op_cursor[rec.actor] = end;
      count = end - first;
      if (count > 0) first_counter = idx[first].first;
    } else {
      const std::uint64_t base = lo[rec.actor];
      std::size_t pos = op_cursor[rec.actor];
      const std::uint64_t limit = change_max_op >= base ? change_max_op - base + 1 : 0;
      const std::size_t end =
          std::max<std::size_t>(pos, std::min<std::uint64_t>(limit, table.size()));
      for (; pos < end; ++pos) {
        if (table[pos] == kNone) continue;
        if (count++ == 0) first_counter = base + pos;
      }
      op_cursor[rec.actor] = end;
    }
    rec.start_op = change_max_op - count + 1;
    rec.op_count = static_cast<std::uint32_t>(count);
    if (count > 0 && first_counter != rec.start_op)
      return std::unexpected(bad_doc("ops of a change are not contiguous"));
    ops_claimed += count;
    actor_max[rec.actor] = change_max_op;
    s.add_change(rec, deps, change_time, msg_text, extra_bytes);
  }
  for (Reader* rd : {&actor.reader(), &dep_group.reader(), &extra_meta.reader(), &seq.reader(),
                     &max_op.reader(), &time.reader(), &dep_index.reader(), &message.reader()}) {
    if (!rd->ok()) return std::unexpected(rd->error());
  }
  if (ops_claimed != s.ops.size() + s.dels.size() - promoted)
    return std::unexpected(bad_doc("operations do not belong to the document's changes"));
  for (std::uint32_t a = 0; a < nact; ++a) {
    if (dense[a].empty()) {
      s.ops_by_actor[a].assign(by_actor[a]);
    } else {
      const auto& table = dense[a];
      // A run goes on while consecutive counters name consecutive ops.
      std::size_t runs = 0;
      for (std::size_t c = 0; c < table.size(); ++c)
        if (table[c] != kNone && (c == 0 || table[c - 1] == kNone || table[c] != table[c - 1] + 1))
          ++runs;
      s.ops_by_actor[a].reserve(runs);
      for (std::size_t c = 0; c < table.size(); ++c)
        if (table[c] != kNone) s.ops_by_actor[a].append(lo[a] + c, table[c]);
      LargeVector<std::uint32_t>().swap(dense[a]);
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>>().swap(by_actor[a]);
  }
  // Hashes, in causal order, and the heads they give.
  std::vector<bool> has_child(s.changes.size(), false);
  for (std::uint32_t ci = 0; ci < s.changes.size(); ++ci) {
    s.changes[ci].hash = s.encode_change(ci, nullptr);
    for (auto dep : s.deps(ci)) has_child[dep] = true;
  }
  // Indexed once all are known, so the slots of the next changes can be fetched ahead.
  s.change_index.reserve(s.changes.size());
  constexpr std::uint32_t kAhead = 16;
  for (std::uint32_t ci = 0; ci < s.changes.size(); ++ci) {
    if (ci + kAhead < s.changes.size()) s.change_index.prefetch(s.changes[ci + kAhead].hash);
    if (!s.change_index.insert(ci)) return std::unexpected(bad_doc("duplicate change"));
  }
  std::vector<ChangeHash> computed;
  for (std::uint32_t ci = 0; ci < s.changes.size(); ++ci) {
    if (!has_child[ci]) {
      s.heads.push_back(ci);
      computed.push_back(s.changes[ci].hash);
    }
  }
  std::sort(computed.begin(), computed.end());
  auto expected = heads;
  std::sort(expected.begin(), expected.end());
  if (computed != expected)
    return std::unexpected(bad_doc("document heads do not match its changes"));
  return {};
}

}  // namespace

}  // namespace automerge
