/*
 * Encodes and decodes the body of a change chunk: a header (deps, actor, seq, start op, time,
 * message), the other actors, the op columns and trailing extra bytes. encode_change_body writes a
 * StoredChange through write_change_header and ChangeColumnsEncoder, packing each scalar with
 * encode_value into the raw value column plus a metadata word. ChangeOpReader goes the other way:
 * open parses the header and column layout, next yields and checks one op at a time from the
 * column cursors, and finish reports any column error or length mismatch. So open must come first,
 * and finish only after next returns false. decode_change_body and check_change_body both drive
 * that loop; the second also compares the change with its canonical form.
 */
#include "change.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "canonical_change.h"
#include "change_columns.h"
#include "columns.h"
#include "leb.h"

namespace automerge::detail {

// Appends the value's payload to raw and returns its metadata: payload length shifted left 4, with
// the type code in the low 4 bits. For example, uint 300 takes 2 ULEB bytes, giving 2 << 4 |
// kValUint. Null and booleans write nothing, so their length is 0.
std::uint64_t encode_value(const ScalarValue& v, Writer& raw) {
  struct Visitor {
    Writer& raw;
    std::uint64_t operator()(Null) const { return kValNull; }
    std::uint64_t operator()(bool b) const { return b ? kValTrue : kValFalse; }
    std::uint64_t operator()(std::uint64_t u) const {
      raw.uleb(u);
      return uleb_size(u) << 4 | kValUint;
    }
    std::uint64_t operator()(std::int64_t i) const {
      raw.sleb(i);
      return sleb_size(i) << 4 | kValInt;
    }
    std::uint64_t operator()(double d) const {
      // The double's 8 in-memory bytes are written as they are, and decode_value copies them back
      // with memcpy, so both use the host's byte order.
      raw.bytes(&d, 8);
      return 8 << 4 | kValF64;
    }
    std::uint64_t operator()(const std::string& s) const {
      raw.bytes(s);
      return s.size() << 4 | kValStr;
    }
    std::uint64_t operator()(const Bytes& b) const {
      raw.bytes(b.data(), b.size());
      return b.size() << 4 | kValBytes;
    }
    std::uint64_t operator()(Counter c) const {
      raw.sleb(c.value);
      return sleb_size(c.value) << 4 | kValCounter;
    }
    std::uint64_t operator()(Timestamp t) const {
      raw.sleb(t.millis);
      return sleb_size(t.millis) << 4 | kValTimestamp;
    }
    // Unknown types round-trip: the type code and bytes kept by decode_value are written back
    // unchanged.
    std::uint64_t operator()(const UnknownValue& u) const {
      raw.bytes(u.bytes.data(), u.bytes.size());
      return u.bytes.size() << 4 | u.type_code;
    }
  };
  return std::visit(Visitor{raw}, v.storage());
}

// Reverses encode_value: the length is meta >> 4 and the type is the low 4 bits. Exactly len bytes
// are taken from raw before parsing, and they are parsed in a sub-reader so a value cannot read
// past its own bytes.
Result<ScalarValue> decode_value(std::uint64_t meta, Reader& raw) {
  std::uint64_t len = meta >> 4;
  std::uint8_t type = meta & 15;
  auto bad = [](std::string what) {
    return std::unexpected(Error{ErrorCode::MalformedColumn, std::move(what)});
  };
  // Checked before take so that a length beyond the column is reported as Truncated.
  if (len > raw.remaining()) {
    return std::unexpected(
        Error{ErrorCode::Truncated, "value column is shorter than its metadata says"});
  }
  std::string_view bytes = raw.take(len);
  Reader sub(bytes);
  switch (type) {
    case kValNull:
    case kValFalse:
    case kValTrue:
      if (len != 0) return bad("null or boolean value with a length");
      return type == kValNull ? ScalarValue() : ScalarValue(type == kValTrue);
    case kValUint: {
      std::uint64_t u = sub.uleb();
      // done() rejects bytes left after the LEB, so the length in the metadata must equal the
      // encoded width exactly.
      if (!sub.ok() || !sub.done()) return bad("malformed unsigned integer value");
      return ScalarValue(u);
    }
    case kValInt:
    case kValCounter:
    case kValTimestamp: {
      std::int64_t i = sub.sleb();
      if (!sub.ok() || !sub.done()) return bad("malformed integer value");
      if (type == kValInt) return ScalarValue(i);
      if (type == kValCounter) return ScalarValue(Counter{i});
      return ScalarValue(Timestamp{i});
    }
    case kValF64: {
      if (len != 8) return bad("float value is not 8 bytes");
      double d;
      std::memcpy(&d, bytes.data(), 8);
      return ScalarValue(d);
    }
    case kValStr:
      return ScalarValue(std::string(bytes));
    case kValBytes:
      return ScalarValue(Bytes(bytes.begin(), bytes.end()));
    // Type codes without a case are kept as UnknownValue, which encode_value writes back byte for
    // byte.
    default:
      return ScalarValue(UnknownValue{type, Bytes(bytes.begin(), bytes.end())});
  }
}

// The field order here must match read_change_header followed by ChangeOpReader::open: dep count,
// 32-byte hashes, actor, seq, start op, time, message.
void write_change_header(Writer& w, std::span<const ChangeHash> deps, std::string_view actor,
                         std::uint64_t seq, std::uint64_t start_op, std::int64_t time,
                         std::string_view message) {
  w.uleb(deps.size());
  for (const auto& d : deps) w.bytes(d.data(), 32);
  w.prefixed(actor);
  w.uleb(seq);
  w.uleb(start_op);
  w.sleb(time);
  w.prefixed(message);
}

Bytes encode_change_body(const StoredChange& c) {
  Writer w;
  // actors[0] is the change's own actor. A missing message is written as an empty string, and open
  // reads an empty message back as missing.
  write_change_header(
      w, c.deps, c.actors.empty() ? std::string_view() : std::string_view(c.actors[0]), c.seq,
      c.start_op, c.time, c.message ? std::string_view(*c.message) : std::string_view());
  // Counts only the other actors, since the first is already in the header.
  w.uleb(c.actors.empty() ? 0 : c.actors.size() - 1);
  for (std::size_t i = 1; i < c.actors.size(); ++i) w.prefixed(c.actors[i]);

  ChangeColumnsEncoder cols;
  for (auto& op : c.ops) {
    ChangeOpFields f;
    // Counter 0 stands for the root object here, and for the head element in f.key_head.
    f.obj_root = op.obj.counter == 0;
    f.obj_actor = op.obj.actor;
    f.obj_counter = op.obj.counter;
    f.key_is_string = op.key_is_string;
    f.key_string = op.key_string;
    f.key_head = !op.key_is_string && op.key_elem.counter == 0;
    f.key_actor = op.key_elem.actor;
    f.key_counter = op.key_elem.counter;
    f.insert = op.insert;
    f.action = op.action;
    // The payload goes straight into the encoder's raw value column, and only the metadata travels
    // in f.
    f.value_meta = encode_value(op.value, cols.raw());
    f.expand = op.expand;
    if (op.mark_name) f.mark_name = std::string_view(*op.mark_name);
    cols.add(f, op.pred);
  }
  cols.finish(w);
  w.bytes(c.extra);
  return w.take();
}

// Parses the header only up to start op, and records in h.end the offset where the time field
// begins so that open can continue from there.
Result<ChangeHeader> read_change_header(std::string_view body) {
  Reader r(body);
  ChangeHeader h;
  std::uint64_t ndeps = r.uleb();
  if (!r.ok()) return std::unexpected(r.error());
  // Dividing rather than multiplying keeps ndeps * 32 from overflowing; with 100 bytes left, at
  // most 3 deps fit.
  if (ndeps > r.remaining() / 32)
    return std::unexpected(Error{ErrorCode::OversizedLength, "dependency count exceeds the input"});
  h.deps = r.take(ndeps * 32);
  h.actor = r.prefixed();
  h.seq = r.uleb();
  h.start_op = r.uleb();
  if (!r.ok()) return std::unexpected(r.error());
  // Sequence numbers and op counters start at 1, and start op must also fit within kMaxOpCounter.
  if (h.seq == 0)
    return std::unexpected(Error{ErrorCode::MalformedChange, "change has sequence number 0"});
  if (h.start_op == 0)
    return std::unexpected(Error{ErrorCode::MalformedChange, "change has start op 0"});
  if (h.start_op > kMaxOpCounter)
    return std::unexpected(Error{ErrorCode::MalformedChange, "op counter too large"});
  h.end = static_cast<std::size_t>(r.pos() - reinterpret_cast<const std::uint8_t*>(body.data()));
  return h;
}

// Reads only the dependency hashes, with no other checks. A count larger than the remaining bytes
// allows yields an empty set rather than an error.
ChangeDeps change_deps(std::string_view body) {
  Reader r(body);
  const std::uint64_t n = r.uleb();
  return ChangeDeps{n <= r.remaining() / 32 ? r.take(n * 32) : std::string_view()};
}

Result<StoredChange> decode_change_body(std::string_view body) {
  StoredChange c;
  if (auto st = decode_change_body(body, c); !st) return std::unexpected(st.error());
  return c;
}

Status ChangeOpReader::open(std::string_view body, StoredChange& c) {
  auto header = read_change_header(body);
  if (!header) return std::unexpected(header.error());
  body_ = body;
  c.deps.clear();
  // The hashes are copied out of the header's bytes into c.deps.
  for (std::size_t i = 0; i < header->dep_count(); ++i) c.deps.push_back(header->dep(i));
  c.seq = header->seq;
  c.start_op = header->start_op;
  Reader r(body.substr(header->end));
  c.time = r.sleb();
  auto msg = r.prefixed();
  if (msg.empty())
    c.message.reset();
  else if (c.message)
    c.message->assign(msg);  // keeps the storage of the message before
  else
    c.message.emplace(msg);
  std::uint64_t nothers = r.uleb();
  if (!r.ok()) return std::unexpected(r.error());
  // Every actor needs at least its one-byte length prefix, so a larger count cannot fit and is
  // refused before anything is resized.
  if (nothers > r.remaining())
    return std::unexpected(Error{ErrorCode::OversizedLength, "actor count exceeds the input"});
  // Grows or shrinks c.actors while keeping the strings' storage for reuse.
  set_actor_count(c.actors, 1 + nothers);
  // Mostly the actors of the change before: equal strings are left as they are.
  auto set_actor = [](std::string& to, std::string_view from) {
    if (to != from) to.assign(from);
  };
  set_actor(c.actors[0], header->actor);
  for (std::uint64_t i = 0; i < nothers; ++i) set_actor(c.actors[1 + i], r.prefixed());
  if (!r.ok()) return std::unexpected(r.error());

  // columns_at_ is the offset of the column layout within body.
  columns_at_ =
      static_cast<std::size_t>(r.pos() - reinterpret_cast<const std::uint8_t*>(body.data()));
  if (auto st = read_columns(r); !st) return st;
  // Whatever follows the column data is kept as extra bytes.
  const std::string_view extra = r.take(r.remaining());
  if (extra != c.extra) c.extra.assign(extra);
  // Caps the op count by body size: a 100-byte body allows min(25600 + 65536, kMaxOpsPerChange),
  // which is 91136 when that is under the cap.
  max_ops_ = std::min(body.size() * 256 + 65536, kMaxOpsPerChange);
  nactors_ = static_cast<std::uint32_t>(c.actors.size());
  start_op_ = c.start_op;
  document_ops_ = 0;
  start();
  return {};
}

// The layout is a column count, then a (spec, length) pair per column, with the columns' data
// following back to back in that order. places records the offset and length of each known column
// within that data.
Status ChangeOpReader::read_columns(Reader& r) {
  const std::uint8_t* const layout = r.pos();
  // A byte-for-byte match with the cached layout skips the parsing and checks below.
  if (layout_.size > 0 && layout_.size <= r.remaining() &&
      std::memcmp(layout, layout_.bytes, layout_.size) == 0) {
    // The same layout as the change before: its columns passed every check but for fitting
    // the data that follows, which is all that can differ.
    r.take(layout_.size);
    if (layout_.total > r.remaining())
      return std::unexpected(Error{ErrorCode::Truncated, "column data is truncated"});
  } else {
    layout_.size = 0;
    std::uint64_t n = r.uleb();
    if (!r.ok()) return std::unexpected(r.error());
    if (n > r.remaining())
      return std::unexpected(Error{ErrorCode::OversizedLength, "column count exceeds the input"});
    ColumnPlace places[ChangeColumnSet::kCount] = {};
    std::uint64_t total = 0;
    std::uint64_t prev = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
      std::uint64_t spec = r.uleb();
      std::uint64_t len = r.uleb();
      if (!r.ok()) return std::unexpected(r.error());
      if (spec > UINT32_MAX)
        return std::unexpected(Error{ErrorCode::MalformedColumn, "column id exceeds 32 bits"});
      if (spec & kDeflateBit) {
        return std::unexpected(
            Error{ErrorCode::MalformedColumn, "compressed column inside a change chunk"});
      }
      if (i > 0 && spec <= prev) {
        return std::unexpected(
            Error{ErrorCode::MalformedColumn, "column ids are not sorted and unique"});
      }
      prev = spec;
      // The data follows the layout, so every length must fit in what is left.
      if (len > r.remaining() || total + len > r.remaining())
        return std::unexpected(Error{ErrorCode::Truncated, "column data is truncated"});
      // Ids are sorted and unique, so each known column comes at most once.
      if (int slot = ChangeColumnSet::slot(spec); slot >= 0) places[slot] = {total, len};
      total += len;
    }
    if (total > r.remaining())
      return std::unexpected(Error{ErrorCode::Truncated, "column data is truncated"});
    layout_.total = total;
    std::copy(std::begin(places), std::end(places), layout_.places);
    // A long layout (unknown columns) is read again for the next change.
    if (const auto size = static_cast<std::size_t>(r.pos() - layout);
        size <= LayoutCache::kMaxBytes) {
      std::memcpy(layout_.bytes, layout, size);
      layout_.size = size;
    }
  }
  // data_ marks where the column data begins; it is followed by layout_.total bytes.
  data_ = r.take(layout_.total).data();
  return {};
}

// Moves surplus strings into spare_actors_ and draws them back when growing, keeping their
// allocations. When the spares run out, resize adds empty strings for the rest.
void ChangeOpReader::set_actor_count(std::vector<std::string>& actors, std::size_t n) {
  for (; actors.size() > n; actors.pop_back()) spare_actors_.push_back(std::move(actors.back()));
  for (; actors.size() < n; spare_actors_.pop_back()) {
    if (spare_actors_.empty()) {
      actors.resize(n);
      break;
    }
    actors.push_back(std::move(spare_actors_.back()));
  }
}

// Points every column cursor back at the start of its column and clears the op count, predecessor
// count and error. rewind reuses this to read the ops again without parsing the header.
void ChangeOpReader::start() {
  obj_actor_.reset(column(kColObjActor));
  obj_ctr_.reset(column(kColObjCounter));
  key_actor_.reset(column(kColKeyActor));
  action_.reset(column(kColAction));
  val_meta_.reset(column(kColValueMeta));
  pred_group_.reset(column(kColPredGroup));
  pred_actor_.reset(column(kColPredActor));
  key_ctr_.reset(column(kColKeyCounter));
  pred_ctr_.reset(column(kColPredCounter));
  key_str_.reset(column(kColKeyString));
  mark_name_.reset(column(kColMarkName));
  insert_.reset(column(kColInsert));
  expand_.reset(column(kColExpand));
  raw_.reset(column(kColValue));
  count_ = 0;
  preds_ = 0;
  error_.reset();
}

void ChangeOpReader::rewind() { start(); }

// Keeps only the first error, and returns false so callers can return it directly.
bool ChangeOpReader::fail(ErrorCode code, std::string message) {
  if (!error_) error_ = Error{code, std::move(message)};
  return false;
}

// Returns false both at the end of the ops and on error, so the caller must call finish to tell
// which. op may be reused, so every field is reset before it is filled.
bool ChangeOpReader::next(ChangeOp& op) {
  if (error_) return false;
  auto malformed = [&](std::string m) { return fail(ErrorCode::MalformedColumn, std::move(m)); };
  std::uint64_t act = 0;
  bool act_null = true;
  // The action column decides how many ops there are: its end ends the iteration.
  if (!action_.next(act, act_null)) return false;
  if (act_null) return malformed("operation without an action");
  // max_ops_ is the smaller of the two limits, so count_ equal to kMaxOpsPerChange shows which one
  // was hit.
  if (count_ >= max_ops_)
    return fail(ErrorCode::OversizedLength,
                count_ == kMaxOpsPerChange
                    ? "change has more than " + std::to_string(kMaxOpsPerChange) + " operations"
                    : "change has more operations than its size allows");
  op.action = act;
  op.obj = OpRef{};
  op.key_is_string = false;
  op.key_elem = OpRef{};
  op.pred.clear();
  op.mark_name.reset();
  auto oa = obj_actor_.next_opt();
  auto oc = obj_ctr_.next_opt();
  // Both absent means the root object; having only one of them is malformed.
  if (oa.has_value() != oc.has_value()) return malformed("object actor and counter disagree");
  if (oa) {
    if (*oa >= nactors_) return malformed("object actor index out of range");
    if (*oc == 0) return malformed("object counter is 0");
    op.obj = OpRef{*oc, static_cast<std::uint32_t>(*oa)};
  }
  auto ka = key_actor_.next_opt();
  auto kc = key_ctr_.next_opt();
  auto ks = key_str_.next_opt();
  if (ks) {
    if (ka || kc) return malformed("operation has both a string key and an element key");
    op.key_is_string = true;
    op.key_string.assign(*ks);
    op.key_view = *ks;
  } else {
    if (!kc) return malformed("operation has no key");
    // Counter 0 is the head of a sequence, which has no actor.
    if (*kc == 0) {
      if (ka) return malformed("head element with an actor");
    } else {
      if (!ka) return malformed("element key without an actor");
      if (*ka >= nactors_) return malformed("key actor index out of range");
      op.key_elem = OpRef{*kc, static_cast<std::uint32_t>(*ka)};
    }
  }
  op.insert = insert_.next();
  const std::uint64_t vm = val_meta_.next_opt().value_or(0);
  op.value_meta = vm;
  // With lazy_strings_, a string value is handed out as a view into the raw column instead of
  // being decoded into op.value.
  op.value_is_text = lazy_strings_ && (vm & 15) == kValStr;
  if (op.value_is_text) {
    if ((vm >> 4) > raw_.remaining())
      return fail(ErrorCode::Truncated, "value column is shorter than its metadata says");
    op.text_value = raw_.take(vm >> 4);
  } else {
    auto v = decode_value(vm, raw_);
    if (!v) return fail(v.error().code, v.error().message);
    op.value = std::move(*v);
  }
  // An op's predecessors are ops before it, in the document or in its change, and a change
  // names an op as a predecessor once, except that each increment of a counter names the
  // counter again (and is itself an op of the change). So a change names at most as many
  // predecessors as there are ops before its last; without a document at hand, as many as a
  // change of its size may hold ops. The columns bound nothing: run-length encoding holds any
  // number of predecessors in a few bytes (a delete over the values that thousands of actors
  // set at once names them all).
  auto pg = pred_group_.next_opt().value_or(0);
  // preds_ never exceeds an earlier max_preds, and max_preds does not shrink as count_ grows, so
  // the subtraction cannot wrap. For example, with max_ops_ 91136 and document_ops_ 0, at most
  // 91136 predecessors are allowed over the whole change.
  const std::uint64_t max_preds = std::max<std::uint64_t>(max_ops_, document_ops_ + count_);
  if (pg > max_preds - preds_)
    return malformed("operations name more predecessors than there are operations");
  preds_ += pg;
  for (std::uint64_t i = 0; i < pg; ++i) {
    auto pa = pred_actor_.next_opt();
    auto pc = pred_ctr_.next_opt();
    if (!pa || !pc) return malformed("predecessor columns are shorter than their group");
    if (*pa >= nactors_) return malformed("predecessor actor index out of range");
    // Op counters are 32-bit in every other implementation: a change that names one above
    // that is refused, as they refuse it, so that no replica holds what others cannot load.
    if (*pc > kMaxOpCounter) return malformed("op counter too large");
    op.pred.push_back(OpRef{*pc, static_cast<std::uint32_t>(*pa)});
  }
  op.expand = expand_.next();
  auto mn = mark_name_.next_opt();
  if (mn) {
    op.mark_name = std::string(*mn);
    op.mark_view = *mn;
  }
  if (op.obj.counter > kMaxOpCounter || op.key_elem.counter > kMaxOpCounter)
    return malformed("op counter too large");
  // Counters of the change's own ops: start_op + count_, with start_op at most 2^32 - 1.
  if (start_op_ + count_ > kMaxOpCounter) return malformed("op counter too large");
  ++count_;
  return true;
}

// Any error from next takes precedence. After that come errors from the column readers, and then
// columns that were left unfinished.
Status ChangeOpReader::finish() {
  if (error_) return std::unexpected(*error_);
  // Every column read cleanly (the usual case) needs no search for the first that did not.
  const bool all_ok = obj_actor_.reader().ok() & obj_ctr_.reader().ok() & key_actor_.reader().ok() &
                      action_.reader().ok() & val_meta_.reader().ok() & pred_group_.reader().ok() &
                      pred_actor_.reader().ok() & key_ctr_.reader().ok() & pred_ctr_.reader().ok() &
                      key_str_.reader().ok() & mark_name_.reader().ok() & insert_.reader().ok() &
                      expand_.reader().ok();
  if (!all_ok) {
    for (Reader* rd :
         {&obj_actor_.reader(), &obj_ctr_.reader(), &key_actor_.reader(), &action_.reader(),
          &val_meta_.reader(), &pred_group_.reader(), &pred_actor_.reader(), &key_ctr_.reader(),
          &pred_ctr_.reader(), &key_str_.reader(), &mark_name_.reader(), &insert_.reader(),
          &expand_.reader()}) {
      if (!rd->ok()) return std::unexpected(rd->error());
    }
  }
  // Each listed column must be fully consumed, so none holds entries beyond the last op.
  if (!obj_actor_.done() || !obj_ctr_.done() || !key_actor_.done() || !key_ctr_.done() ||
      !key_str_.done() || !val_meta_.done() || !pred_group_.done() || !pred_actor_.done() ||
      !pred_ctr_.done() || !raw_.done() || !mark_name_.done()) {
    return std::unexpected(
        Error{ErrorCode::MalformedColumn, "operation columns have different lengths"});
  }
  return {};
}

// Decodes into c, reusing its op slots and the storage they hold from an earlier decode.
Status decode_change_body(std::string_view body, StoredChange& c) {
  ChangeOpReader reader;
  if (auto st = reader.open(body, c); !st) return st;
  std::size_t nops = 0;
  for (;;) {
    // Ops of an earlier decode are reused, keeping their strings' and vectors' storage.
    if (nops == c.ops.size()) c.ops.emplace_back();
    if (!reader.next(c.ops[nops])) break;
    ++nops;
  }
  // Drops the extra slot created for the failed final next, along with any ops left over from an
  // earlier, longer change.
  c.ops.resize(nops);
  return reader.finish();
}

// Reads the change into scratch fields and feeds each op to CanonicalChangeCheck. A change whose
// columns do not match its canonical form is refused.
Status check_change_body(std::string_view body) {
  StoredChange fields;
  ChangeOpReader reader;
  if (auto st = reader.open(body, fields); !st) return st;
  CanonicalChangeCheck canonical;
  canonical.begin(fields, reader.value_column());
  ChangeOp op;
  while (reader.next(op)) canonical.add(op);
  if (auto st = reader.finish(); !st) return st;
  if (!canonical.matches(reader.columns_on()))
    return std::unexpected(Error{ErrorCode::MalformedChange,
                                 "change is not in canonical form and could not be saved"});
  return {};
}

}  // namespace automerge::detail
