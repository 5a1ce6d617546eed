// Document API: construction, local mutations inside the implicit transaction, reads.
#include <algorithm>
#include <chrono>

#include "chunk.h"
#include "doc_impl.h"
#include "utf8.h"

namespace automerge {

using namespace detail;

namespace {

// Builds the Error that the failing paths below wrap in std::unexpected.
Error err(ErrorCode code, std::string msg) { return Error{code, std::move(msg)}; }

// Maps an object type to the op action that creates an object of that type; a value outside the
// three enumerators falls out of the switch and is treated as a map.
std::uint8_t make_action(ObjType t) {
  switch (t) {
    case ObjType::Map:
      return kMakeMap;
    case ObjType::List:
      return kMakeList;
    case ObjType::Text:
      return kMakeText;
  }
  return kMakeMap;
}

}  // namespace

// Delegates to the actor constructor with a fresh random actor id.
Document::Document() : Document(ActorId::random()) {}
Document::Document(ActorId actor) : impl_(std::make_unique<Impl>()) {
  impl_->actor = std::move(actor);
}
// The move operations and destructor are defaulted here, where Impl is a complete type, as
// std::unique_ptr needs to destroy it.
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

const ActorId& Document::actor() const { return impl_->actor; }
// The open transaction is committed first, so its ops stay under the old actor: commit takes the
// change's actor from actor_index() at the time it runs.
void Document::set_actor(ActorId actor) {
  impl_->commit({});
  impl_->actor = std::move(actor);
}

// Gathers, in the order for_each_visible yields them, the indices of the ops still visible on the
// chain that starts at first; these become the preds of an overwrite or a delete.
std::vector<std::uint32_t> Document::Impl::visible_ops(std::uint32_t first) const {
  std::vector<std::uint32_t> out;
  s.for_each_visible(first, [&](std::uint32_t i) { out.push_back(i); });
  return out;
}

// Appends one local op inside the implicit transaction, numbered with the next counter, then
// indexes it and links it to preds so each pred is marked as overwritten. Returns the new record's
// index, which for a compact delete is a del index rather than an op-table index. mark_name is
// kNone except for the begin op of a mark.
std::uint32_t Document::Impl::add_local_op(std::uint32_t obj, std::uint32_t key,
                                           std::uint8_t action, bool insert,
                                           const ScalarValue& value,
                                           std::span<const std::uint32_t> preds, bool expand,
                                           std::uint32_t mark_name) {
  // Opened before max_op is bumped, so txn_first_counter is the counter this very op receives.
  open_txn();
  // A delete of the one op on its key or element: a 12-byte record (see DelOp).
  if (mark_name == kNone &&
      s.fits_del_record(action, insert, expand, value.type() != ScalarValue::Type::Null, obj, key,
                        preds)) {
    // del_index turns a position in the dels table into the shared index space; OpSet::is_del
    // tells the two kinds apart later, as rollback does for preds.
    const auto idx = OpSet::del_index(s.dels.size());
    // preds[0] is read only after fits_del_record accepted this call.
    s.dels.push_back({static_cast<std::uint32_t>(++s.max_op), actor_index(), preds[0]});
    s.index_op(idx);
    s.link_del(idx);
    note_txn_text(obj);
    return idx;
  }
  Op op;
  op.counter = ++s.max_op;
  op.actor = actor_index();
  op.obj = obj;
  op.key = key;
  op.action = action;
  op.insert = insert;
  op.expand = expand;
  // The payload goes to the value store; rollback returns the store to the mark taken in open_txn.
  op.value = s.store_value(value);
  // Taken before push_back, so idx is the new op's position.
  auto idx = static_cast<std::uint32_t>(s.ops.size());
  s.ops.push_back(op);
  if (mark_name != kNone) s.set_made_or_name(idx, mark_name);
  s.index_op(idx);
  // Indexed before linking, so the op is findable when its preds are marked as overwritten.
  s.link_op(idx, preds);
  note_txn_text(obj);
  return idx;
}

// Snapshots the size of every table the transaction can grow; rollback truncates back to these,
// and commit compares the op and del sizes to spot a transaction that added nothing. Each mutation
// calls it; while a transaction is open it does nothing.
void Document::Impl::open_txn() {
  if (txn_open) return;
  txn_open = true;
  txn_first_op = static_cast<std::uint32_t>(s.ops.size());
  txn_first_del = static_cast<std::uint32_t>(s.dels.size());
  txn_first_counter = s.max_op + 1;
  txn_first_succ = s.succ_links.size();
  txn_first_pred = s.pred_links.size();
  txn_first_object = s.objects.size();
  txn_first_values = s.value_mark();
  // The text-object list starts empty for the new transaction.
  forget_txn_text();
}

void Document::Impl::note_txn_text(std::uint32_t obj) {
  // A transaction may touch many text objects (a long import); a scan of the list per op
  // would make it quadratic.
  Object& o = s.objects[obj];
  // The noted_in_txn flag makes the check O(1), so each text object enters txn_text at most once
  // per transaction.
  if (o.type != ObjType::Text || o.noted_in_txn) return;
  o.noted_in_txn = true;
  txn_text.push_back(obj);
}

// Clears the flags before the list. The bound check matters after a rollback, which shrinks
// objects before calling this, so an object created in the undone transaction may be past the end.
void Document::Impl::forget_txn_text() {
  for (auto o : txn_text)
    if (o < s.objects.size()) s.objects[o].noted_in_txn = false;
  txn_text.clear();
}

// Inserts one op per UTF-8 character, each keyed on the previous one so the run reads in order
// after ref, and returns the index of the last. The ops are pushed directly rather than through
// add_local_op: they have no preds, and the sequence takes the whole run in one insert_run call.
// Example: "héllo" is 6 bytes but 5 characters, giving ops first..first+4 and a run count of 5.
// splice_text calls it only with non-empty text.
std::uint32_t Document::Impl::insert_text_run(std::uint32_t obj, std::uint32_t ref,
                                              std::string_view text) {
  open_txn();
  // A long run (an import, a paste) fills megabytes of the op table at once: sized ahead, the
  // table is not remapped again and again as it fills.
  if (text.size() > 16) reserve_large(s.ops, s.ops.size() + text.size());
  const auto first = static_cast<std::uint32_t>(s.ops.size());
  const std::uint32_t author = actor_index();
  std::uint32_t prev = ref;
  for (std::size_t i = 0; i < text.size();) {
    // The length comes from the lead byte; splice_text has already checked the text is valid
    // UTF-8.
    const std::size_t n = utf8_length(static_cast<unsigned char>(text[i]));
    Op op;
    op.counter = static_cast<std::uint32_t>(++s.max_op);
    op.actor = author;
    op.obj = obj;
    op.key = prev;
    op.action = kSet;
    op.insert = true;
    // A freshly inserted character is visible until something deletes it.
    op.elem_visible = true;
    op.value = s.store_text(text.substr(i, n));
    // The index this op is about to take becomes the key of the next character and, after the
    // loop, the return value.
    prev = static_cast<std::uint32_t>(s.ops.size());
    s.ops.push_back(op);
    s.index_op(prev);
    // Ops noted for a change report are appended last, so rollback can pop the transaction's own
    // off the back.
    if (s.log_ops) s.logged_ops.push_back(prev);
    i += n;
  }
  // prev - first + 1 is the run length, since the run occupies contiguous op indices.
  s.insert_run(obj, ref, first, prev - first + 1);
  note_txn_text(obj);
  return prev;
}

// ---- resolving arguments ----------------------------------------------------------------

namespace {

// Result of resolving an ObjId: the internal object index and whether it is a map; otherwise it is
// a list or text with a seq.
struct Target {
  std::uint32_t obj;
  bool is_map;
};

// Unknown ids become an InvalidObject error naming the id.
Result<Target> resolve(const OpSet& s, const ObjId& id) {
  auto o = s.object_of(id);
  if (!o) return std::unexpected(err(ErrorCode::InvalidObject, "no object " + id.to_string()));
  return Target{*o, s.objects[*o].map != nullptr};
}

}  // namespace

// ---- mutations ----------------------------------------------------------------------------

namespace {

// Writes one op over a map key or an existing list element. Its preds are every op visible there
// now, so the new op supersedes all of them, concurrent conflicting values included. created, if
// given, receives the new op's index, which put_object uses to find the child object.
Status put_impl(Document::Impl& d, const ObjId& obj, const Prop& prop, std::uint8_t action,
                const ScalarValue& v, std::uint32_t* created) {
  auto t = resolve(d.s, obj);
  if (!t) return std::unexpected(t.error());
  // Capacity for one op is checked before anything is written, so a refusal leaves the document
  // unchanged.
  if (auto room = d.room_for(1); !room) return room;
  if (t->is_map) {
    auto* key = std::get_if<std::string>(&prop);
    if (!key) return std::unexpected(err(ErrorCode::InvalidArgument, "a map takes a string key"));
    auto& m = *d.s.objects[t->obj].map;
    auto it = m.find(*key);
    std::vector<std::uint32_t> preds =
        it == m.end() ? std::vector<std::uint32_t>{} : d.visible_ops(it->second);
    // The key is stored as an interned name index, not as the string.
    auto idx = d.add_local_op(t->obj, d.s.intern_name(*key), action, false, v, preds);
    if (created) *created = idx;
    return {};
  }
  auto* index = std::get_if<std::size_t>(&prop);
  if (!index)
    return std::unexpected(err(ErrorCode::InvalidArgument, "a list or text takes an index"));
  // nth_visible gives kNone past the last visible element: a put overwrites and never appends.
  auto elem = d.s.nth_visible(*d.s.objects[t->obj].seq, *index);
  if (elem == kNone)
    return std::unexpected(
        err(ErrorCode::InvalidIndex, "index " + std::to_string(*index) + " is out of range"));
  // In a sequence the key is the element's insert op index.
  auto idx = d.add_local_op(t->obj, elem, action, false, v, d.visible_ops(elem));
  if (created) *created = idx;
  return {};
}

// Inserts a new element at a visible index; the op has no preds since it overwrites nothing, and
// local_insert_ref picks the element it is keyed after.
Status insert_impl(Document::Impl& d, const ObjId& obj, std::size_t index, std::uint8_t action,
                   const ScalarValue& v, std::uint32_t* created) {
  auto t = resolve(d.s, obj);
  if (!t) return std::unexpected(t.error());
  if (auto room = d.room_for(1); !room) return room;
  if (t->is_map)
    return std::unexpected(
        err(ErrorCode::InvalidObject, obj.to_string() + " is a map, not a list"));
  // index may equal the visible length, which appends: with 3 visible elements, 3 is accepted and
  // 4 is rejected.
  if (index > d.s.objects[t->obj].seq->visible()) {
    return std::unexpected(
        err(ErrorCode::InvalidIndex, "index " + std::to_string(index) + " is out of range"));
  }
  auto ref = d.s.local_insert_ref(t->obj, index);
  auto idx = d.add_local_op(t->obj, ref, action, true, v, {});
  if (created) *created = idx;
  return {};
}

}  // namespace

Status Document::put(const ObjId& obj, const Prop& prop, ScalarValue value) {
  return put_impl(*impl_, obj, prop, kSet, value, nullptr);
}

Result<ObjId> Document::put_object(const ObjId& obj, const Prop& prop, ObjType type) {
  std::uint32_t idx = kNone;
  // The creating op carries a null scalar; the object type is in the action.
  auto st = put_impl(*impl_, obj, prop, make_action(type), ScalarValue(), &idx);
  if (!st) return std::unexpected(st.error());
  // child maps the creating op to the object it made; obj_id turns that into the public id.
  return impl_->s.obj_id(impl_->s.child(idx));
}

Status Document::insert(const ObjId& list, std::size_t index, ScalarValue value) {
  return insert_impl(*impl_, list, index, kSet, value, nullptr);
}

Result<ObjId> Document::insert_object(const ObjId& list, std::size_t index, ObjType type) {
  std::uint32_t idx = kNone;
  auto st = insert_impl(*impl_, list, index, make_action(type), ScalarValue(), &idx);
  if (!st) return std::unexpected(st.error());
  return impl_->s.obj_id(impl_->s.child(idx));
}

// Deletes a map key or a list element with one kDel op whose preds are the visible ops there.
Status Document::erase(const ObjId& obj, const Prop& prop) {
  auto& d = *impl_;
  auto t = resolve(d.s, obj);
  if (!t) return std::unexpected(t.error());
  if (auto room = d.room_for(1); !room) return room;
  if (t->is_map) {
    auto* key = std::get_if<std::string>(&prop);
    if (!key) return std::unexpected(err(ErrorCode::InvalidArgument, "a map takes a string key"));
    auto& m = *d.s.objects[t->obj].map;
    auto it = m.find(*key);
    // Erasing a missing key, or one whose ops are all overwritten, succeeds without adding an op;
    // a list index out of range is an error instead.
    if (it == m.end()) return {};
    auto preds = d.visible_ops(it->second);
    if (preds.empty()) return {};
    d.add_local_op(t->obj, d.s.intern_name(*key), kDel, false, ScalarValue(), preds);
    return {};
  }
  auto* index = std::get_if<std::size_t>(&prop);
  if (!index)
    return std::unexpected(err(ErrorCode::InvalidArgument, "a list or text takes an index"));
  auto elem = d.s.nth_visible(*d.s.objects[t->obj].seq, *index);
  if (elem == kNone)
    return std::unexpected(
        err(ErrorCode::InvalidIndex, "index " + std::to_string(*index) + " is out of range"));
  d.add_local_op(t->obj, elem, kDel, false, ScalarValue(), d.visible_ops(elem));
  return {};
}

// Adds kInc to the counter at a key or index; only the visible ops that set a counter become
// preds, so any other visible value there is left out.
Status Document::increment(const ObjId& obj, const Prop& prop, std::int64_t by) {
  auto& d = *impl_;
  auto t = resolve(d.s, obj);
  if (!t) return std::unexpected(t.error());
  if (auto room = d.room_for(1); !room) return room;
  std::uint32_t first = kNone;
  std::uint32_t key = kNone;
  if (t->is_map) {
    auto* k = std::get_if<std::string>(&prop);
    if (!k) return std::unexpected(err(ErrorCode::InvalidArgument, "a map takes a string key"));
    auto& m = *d.s.objects[t->obj].map;
    auto it = m.find(*k);
    // A missing key or an out-of-range index leaves first at kNone rather than returning early.
    if (it != m.end()) first = it->second;
    key = d.s.intern_name(*k);
  } else {
    auto* index = std::get_if<std::size_t>(&prop);
    if (!index)
      return std::unexpected(err(ErrorCode::InvalidArgument, "a list or text takes an index"));
    first = d.s.nth_visible(*d.s.objects[t->obj].seq, *index);
    // In a sequence the element's insert op is both the chain head and the key.
    key = first;
  }
  std::vector<std::uint32_t> preds;
  for (auto i : d.visible_ops(first)) {
    if (d.s.ops[i].action == kSet && d.s.ops[i].value.type == ScalarValue::Type::Counter)
      preds.push_back(i);
  }
  if (preds.empty())
    return std::unexpected(err(ErrorCode::InvalidArgument, "the value there is not a counter"));
  // The amount travels as the op's scalar value.
  d.add_local_op(t->obj, key, kInc, false, ScalarValue(by), preds);
  return {};
}

// A splice emits its inserts first and its deletes after them, as the reference library
// does: op ids are numbered in that order and are part of a change's bytes and hash, so the
// same edit must give the same ops in the same order. The replaced elements are picked before
// anything is inserted; the insert position does not depend on them, as it only steps over
// mark boundaries, never over elements.
namespace {

// Collects the elements at visible positions pos..pos+count-1. seen counts the visible elements
// passed, starting from what find_visible reports for the leaf it returns; elements are skipped
// until seen reaches pos. Example: pos 5 in a leaf with 3 visible before it skips that leaf's
// first 2 visible elements.
std::vector<std::uint32_t> elems_in_range(const OpSet& s, const Sequence& seq, std::size_t pos,
                                          std::size_t count) {
  // One search for the first, then a walk along the leaves.
  std::vector<std::uint32_t> out;
  // With nothing to delete, the search is skipped entirely.
  if (count == 0) return out;
  out.reserve(count);
  auto [order, seen] = seq.find_visible(pos);
  for (std::size_t li = order; li < seq.leaf_count() && out.size() < count; ++li) {
    for (const std::uint32_t e : seq.leaf_at(li).elems) {
      if (!s.ops[e].elem_visible || seen++ < pos) continue;
      out.push_back(e);
      if (out.size() == count) break;
    }
  }
  return out;
}

// Inserting a run of elements splits a leaf every few elements; the order index is brought up
// to date once for the run instead of after every split.
class DeferredSettle {
 public:
  // Saves the flag it found, so guards nest: only the outermost one, which found it false,
  // settles.
  explicit DeferredSettle(OpSet& s) : s_(s), was_(s.defer_settle) { s_.defer_settle = true; }
  // Runs on every exit from the guarded scope, so the order index is settled before anything reads
  // it again.
  ~DeferredSettle() {
    s_.defer_settle = was_;
    if (!was_) s_.settle_all();
  }
  DeferredSettle(const DeferredSettle&) = delete;
  DeferredSettle& operator=(const DeferredSettle&) = delete;

 private:
  OpSet& s_;
  bool was_;
};

// One kDel per element, in the given order, each superseding whatever is visible on that element.
void delete_elems(Document::Impl& d, std::uint32_t obj, const std::vector<std::uint32_t>& elems) {
  const ScalarValue none;
  for (const std::uint32_t elem : elems) {
    // Mostly the element was inserted and never set since: it is its own only visible op.
    if (d.s.ops[elem].next == kNone && d.s.ops[elem].succ == kNone)
      d.add_local_op(obj, elem, kDel, false, none, std::span<const std::uint32_t>(&elem, 1));
    else
      d.add_local_op(obj, elem, kDel, false, none, d.visible_ops(elem));
  }
}

}  // namespace

Status Document::splice(const ObjId& list, std::size_t pos, std::size_t del,
                        std::span<const ScalarValue> values) {
  auto& d = *impl_;
  auto t = resolve(d.s, list);
  if (!t) return std::unexpected(t.error());
  if (t->is_map)
    return std::unexpected(
        err(ErrorCode::InvalidObject, list.to_string() + " is a map, not a list"));
  auto& seq = *d.s.objects[t->obj].seq;
  // Written as a subtraction, which cannot wrap once pos ≤ visible holds. Example: 10 visible, pos
  // 8, del 3 fails, since 3 > 2.
  if (pos > seq.visible() || del > seq.visible() - pos) {
    return std::unexpected(err(ErrorCode::InvalidIndex, "splice range is out of range"));
  }
  // One op per inserted value plus one per deleted element.
  if (auto room = d.room_for(values.size() + del); !room) return room;
  auto replaced = elems_in_range(d.s, seq, pos, del);
  if (!values.empty()) {
    // Each value is keyed on the one inserted before it, so the values keep their order; the guard
    // settles once when the block ends, before the deletes run.
    std::uint32_t ref = d.s.local_insert_ref(t->obj, pos);
    DeferredSettle deferred(d.s);
    for (auto& v : values) ref = d.add_local_op(t->obj, ref, kSet, true, v, {});
  }
  delete_elems(d, t->obj, replaced);
  return {};
}

// Same shape as splice, but for UTF-8 text, which is validated first and then inserted as one run
// with one op per character.
Status Document::splice_text(const ObjId& obj, std::size_t pos, std::size_t del,
                             std::string_view text) {
  auto& d = *impl_;
  auto t = resolve(d.s, obj);
  if (!t) return std::unexpected(t.error());
  if (t->is_map)
    return std::unexpected(err(ErrorCode::InvalidObject, obj.to_string() + " is a map, not text"));
  if (!valid_utf8(text))
    return std::unexpected(err(ErrorCode::InvalidArgument, "text is not valid UTF-8"));
  auto& seq = *d.s.objects[t->obj].seq;
  if (pos > seq.visible() || del > seq.visible() - pos) {
    return std::unexpected(err(ErrorCode::InvalidIndex, "splice range is out of range"));
  }
  // One op per character: UTF-8 bytes that do not continue a character.
  const auto chars = static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Example: "é" is 0xC3 0xA9; 0xA9 & 0xC0 is 0x80, a continuation byte, so it counts as one
    // character.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
  if (auto room = d.room_for(chars + del); !room) return room;
  auto replaced = elems_in_range(d.s, seq, pos, del);
  if (!text.empty()) {
    d.insert_text_run(t->obj, d.s.local_insert_ref(t->obj, pos), text);
  }
  delete_elems(d, t->obj, replaced);
  return {};
}

namespace {

// Inserts two kMark ops: a begin op at start with the name, value and the before flag, then an end
// op at end with a null value, no name and the after flag. The end op's counter is the begin op's
// plus one, which marks relies on to pair them. start may equal end.
Status mark_impl(Document::Impl& d, const ObjId& obj, std::string_view name, std::size_t start,
                 std::size_t end, const ScalarValue& value, Expand expand) {
  auto t = resolve(d.s, obj);
  if (!t) return std::unexpected(t.error());
  // Lists are accepted as well as text, though the message says only text.
  if (d.s.objects[t->obj].type != ObjType::Text && d.s.objects[t->obj].type != ObjType::List) {
    return std::unexpected(err(ErrorCode::InvalidObject, obj.to_string() + " is not text"));
  }
  auto& seq = *d.s.objects[t->obj].seq;
  if (start > end || end > seq.visible()) {
    return std::unexpected(err(ErrorCode::InvalidIndex, "mark range is out of range"));
  }
  if (name.empty()) return std::unexpected(err(ErrorCode::InvalidArgument, "a mark needs a name"));
  // Both mark ops are checked for room before either is written.
  if (auto room = d.room_for(2); !room) return room;
  bool before = expand == Expand::Before || expand == Expand::Both;
  bool after = expand == Expand::After || expand == Expand::Both;
  auto begin_ref = d.s.local_insert_ref(t->obj, start);
  d.add_local_op(t->obj, begin_ref, kMark, true, value, {}, before, d.s.intern_name(name));
  // Looked up only after the begin op is in the sequence.
  auto end_ref = d.s.local_insert_ref(t->obj, end);
  d.add_local_op(t->obj, end_ref, kMark, true, ScalarValue(), {}, after, kNone);
  return {};
}

}  // namespace

Status Document::mark(const ObjId& obj, const Mark& m, Expand expand) {
  return mark_impl(*impl_, obj, m.name, m.start, m.end, m.value, expand);
}

Status Document::unmark(const ObjId& obj, std::string_view name, std::size_t start, std::size_t end,
                        Expand expand) {
  // A null value: marks opens no range for a null-valued winner, so this hides the name over the
  // range.
  return mark_impl(*impl_, obj, name, start, end, ScalarValue(), expand);
}

// ---- transactions ---------------------------------------------------------------------------

std::optional<ChangeHash> Document::commit(const CommitOptions& options) {
  return impl_->commit(options);
}
std::size_t Document::rollback() { return impl_->rollback(); }
std::size_t Document::pending_ops() const { return impl_->txn_ops(); }

std::vector<ObjId> Document::text_objects_changed() const {
  std::vector<ObjId> out;
  // Only the open transaction's list; without one the result is empty.
  if (!impl_->txn_open) return out;
  for (auto o : impl_->txn_text) out.push_back(impl_->s.obj_id(o));
  return out;
}

// Set by each commit that recorded a change.
std::vector<ObjId> Document::last_commit_text_objects_changed() const {
  std::vector<ObjId> out;
  out.reserve(impl_->last_commit_text.size());
  for (auto o : impl_->last_commit_text) out.push_back(impl_->s.obj_id(o));
  return out;
}

// Turns the open transaction into one change record and returns its hash; with no transaction
// open, or one that added nothing, it returns nullopt and records nothing. Example: start_op 11
// and max_op 15 give op_count 5. The time is the caller's or the current Unix time in seconds.
std::optional<ChangeHash> Document::Impl::commit(const CommitOptions& options) {
  if (!txn_open) return std::nullopt;
  txn_open = false;
  if (s.ops.size() == txn_first_op && s.dels.size() == txn_first_del) return std::nullopt;
  std::uint32_t me = actor_index();
  ChangeRecord rec;
  rec.actor = me;
  // Sequence numbers per actor count up from 1.
  rec.seq = s.changes_by_actor[me].count + 1;
  rec.start_op = txn_first_counter;
  rec.op_count = static_cast<std::uint32_t>(s.max_op + 1 - rec.start_op);
  const std::int64_t time = options.time ? *options.time
                                         : std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count();
  // The actor's own previous change is always a dependency, even when the heads already
  // descend from it (after a merge): peers hash the same deps and so the same change.
  std::vector<std::uint32_t> deps = s.heads;
  const std::uint32_t own_last = s.changes_by_actor[me].last;
  if (own_last != kNone && std::find(deps.begin(), deps.end(), own_last) == deps.end())
    deps.push_back(own_last);
  auto idx = s.add_change(rec, deps, time, options.message, {});
  // The hash is computed from the encoded change and stored before the change is indexed.
  s.changes[idx].hash = s.encode_change(idx, nullptr);
  s.change_index.insert(idx);
  // The new change depends on every previous head, so it alone becomes the head.
  s.heads.assign(1, idx);
  last_commit_text = txn_text;
  forget_txn_text();
  return s.changes[idx].hash;
}

// Undoes every op of the open transaction and returns how many, counting both tables. Ops come off
// newest first, then the link, object and value tables are cut back to the snapshot taken in
// open_txn, and max_op is recomputed from the committed changes.
std::size_t Document::Impl::rollback() {
  if (!txn_open) return 0;
  txn_open = false;
  // Counted before anything is popped.
  std::size_t n = s.ops.size() - txn_first_op + (s.dels.size() - txn_first_del);
  std::vector<std::uint32_t> preds;
  // Ops noted for a change report go with the transaction (they were noted last).
  while (!s.logged_ops.empty() && in_txn(s.logged_ops.back())) s.logged_ops.pop_back();
  // Newest first, across both tables: the transaction's ops have rising counters.
  for (;;) {
    const bool ops_left = s.ops.size() > txn_first_op;
    const bool dels_left = s.dels.size() > txn_first_del;
    if (!ops_left && !dels_left) break;
    // The higher counter is the newer record, whichever table it is in.
    if (dels_left && (!ops_left || s.dels.back().counter > s.ops.back().counter)) {
      s.unlink_del(OpSet::del_index(s.dels.size() - 1));
      // The record was the last one appended for its actor, so the back of that actor's list is
      // it.
      s.ops_by_actor[s.dels.back().actor].pop_back();
      s.dels.pop_back();
      continue;
    }
    const auto i = static_cast<std::uint32_t>(s.ops.size() - 1);
    Op& op = s.ops[i];
    preds.clear();
    s.for_each_pred(op, [&](std::uint32_t p) { preds.push_back(p); });
    // The op leaves its chain (a map key left without ops goes), then each predecessor it
    // hid is shown again, ahead in its chain. Its successor link is the latest of each
    // predecessor: later ops were taken back first.
    Object& o = s.objects[op.obj];
    // Three cases: a map op leaves its key's chain, an insert leaves its leaf (aux names the
    // leaf), and any other sequence op leaves the chain of the element it targets.
    if (o.map) {
      auto it = o.map->find(s.names[op.key]);
      s.unlink_from_chain(it->second, i);
      // Once the chain head is kNone, the key has no ops left and is dropped from the map.
      if (it->second == kNone) o.map->erase(it);
    } else if (op.insert) {
      auto& seq = *o.seq;
      auto& elems = seq.leaf(op.aux).elems;
      auto off =
          static_cast<std::uint32_t>(std::find(elems.begin(), elems.end(), i) - elems.begin());
      seq.erase(op.aux, off, op.elem_visible);
    } else {
      s.unlink_from_chain(s.ops[op.key].next, i);
    }
    for (auto p : preds) s.take_back_succ(p);
    if (!o.map) {
      // The targeted element and each shown-again pred's element are refreshed, as their
      // visibility may have changed.
      if (!op.insert) s.refresh_elem(op.key);
      for (auto p : preds) {
        if (OpSet::is_del(p)) continue;
        const Op& po = s.ops[p];
        if (!s.objects[po.obj].map) s.refresh_elem(po.insert ? p : po.key);
      }
    }
    s.ops_by_actor[op.actor].pop_back();
    s.forget_ops_from(i);
    s.ops.pop_back();
  }
  s.succ_links.resize(txn_first_succ);
  s.pred_links.resize(txn_first_pred);
  s.objects.resize(txn_first_object);
  s.take_back_values(txn_first_values);
  // With no committed changes the counter restarts at 0.
  s.max_op = 0;
  for (auto& c : s.changes) s.max_op = std::max(s.max_op, c.max_op());
  forget_txn_text();
  return n;
}

// ---- reads --------------------------------------------------------------------------------

std::optional<Value> Document::get(const ObjId& obj, const Prop& prop) const {
  // Returns the winning value at a key or index; a wrong kind of prop, a missing key or no winning
  // op all give nullopt.
  auto& s = impl_->s;
  auto o = s.object_of(obj);
  if (!o) return std::nullopt;
  std::uint32_t first = kNone;
  if (s.objects[*o].map) {
    auto* key = std::get_if<std::string>(&prop);
    if (!key) return std::nullopt;
    auto it = s.objects[*o].map->find(*key);
    if (it == s.objects[*o].map->end()) return std::nullopt;
    first = it->second;
  } else {
    auto* index = std::get_if<std::size_t>(&prop);
    if (!index) return std::nullopt;
    first = s.nth_visible(*s.objects[*o].seq, *index);
  }
  auto w = s.winner(first);
  if (w == kNone) return std::nullopt;
  return s.value_of(w);
}

// Every visible value with its op id, not only the winner.
std::vector<ValueWithId> Document::get_all(const ObjId& obj, const Prop& prop) const {
  auto& s = impl_->s;
  std::vector<ValueWithId> out;
  auto o = s.object_of(obj);
  if (!o) return out;
  std::uint32_t first = kNone;
  if (s.objects[*o].map) {
    auto* key = std::get_if<std::string>(&prop);
    if (!key) return out;
    auto it = s.objects[*o].map->find(*key);
    if (it == s.objects[*o].map->end()) return out;
    first = it->second;
  } else {
    auto* index = std::get_if<std::size_t>(&prop);
    if (!index) return out;
    first = s.nth_visible(*s.objects[*o].seq, *index);
  }
  auto ops = impl_->visible_ops(first);
  // The comparator is reversed, so the greatest op under op_less comes first.
  std::sort(ops.begin(), ops.end(), [&](auto a, auto b) { return s.op_less(s.ops[b], s.ops[a]); });
  for (auto i : ops) out.push_back({s.value_of(i), s.op_id_string(i)});
  return out;
}

// A key whose ops are all deleted can stay in the map; only keys with a winning op are listed, in
// the map's own order.
std::vector<std::string> Document::keys(const ObjId& obj) const {
  auto& s = impl_->s;
  std::vector<std::string> out;
  auto o = s.object_of(obj);
  if (!o || !s.objects[*o].map) return out;
  for (auto& [k, first] : *s.objects[*o].map) {
    if (s.winner(first) != kNone) out.push_back(k);
  }
  return out;
}

std::vector<std::pair<std::string, Value>> Document::map_entries(const ObjId& obj) const {
  auto& s = impl_->s;
  std::vector<std::pair<std::string, Value>> out;
  auto o = s.object_of(obj);
  if (!o || !s.objects[*o].map) return out;
  out.reserve(s.objects[*o].map->size());
  for (auto& [k, first] : *s.objects[*o].map) {
    auto w = s.winner(first);
    if (w != kNone) out.emplace_back(k, s.value_of(w));
  }
  return out;
}

// For a map, the count of keys with a winning op; for a sequence, its visible element count.
std::size_t Document::length(const ObjId& obj) const {
  auto& s = impl_->s;
  auto o = s.object_of(obj);
  if (!o) return 0;
  if (s.objects[*o].map) return keys(obj).size();
  return s.objects[*o].seq->visible();
}

// Walks the leaves in document order, taking the winning value of each visible element.
std::vector<Value> Document::list_items(const ObjId& list) const {
  auto& s = impl_->s;
  std::vector<Value> out;
  auto o = s.object_of(list);
  if (!o || s.objects[*o].map) return out;
  auto& seq = *s.objects[*o].seq;
  for (std::size_t li = 0; li < seq.leaf_count(); ++li) {
    for (auto e : seq.leaf_at(li).elems) {
      if (!s.ops[e].elem_visible) continue;
      out.push_back(s.value_of(s.winner(e)));
    }
  }
  return out;
}

std::string Document::text(const ObjId& obj) const {
  auto& s = impl_->s;
  std::string out;
  auto o = s.object_of(obj);
  if (!o || s.objects[*o].map) return out;
  auto& seq = *s.objects[*o].seq;
  for (std::size_t li = 0; li < seq.leaf_count(); ++li) {
    for (auto e : seq.leaf_at(li).elems) {
      if (!s.ops[e].elem_visible) continue;
      // An element with no successor and no other op is its own winner, which skips the winner
      // search.
      auto w = s.ops[e].succ == kNone && s.ops[e].next == kNone ? e : s.winner(e);
      const Op& op = s.ops[w];
      if (op.action == kSet && op.value.type == ScalarValue::Type::Str)
        out += s.value_text(op.value);
      else
        out += "\xEF\xBF\xBC";  // U+FFFC stands in for anything that is not a string
    }
  }
  return out;
}

// Rebuilds mark ranges by walking the sequence once. Begin ops join active; an end op removes the
// begin from the same actor whose counter is one less, the pair that mark_impl emits. At each
// visible character the winning begin per name is found, open ranges whose winner's value changed
// or vanished are closed, and non-null winners open new ranges. pos counts visible characters, so
// ends are exclusive.
std::vector<Mark> Document::marks(const ObjId& obj) const {
  auto& s = impl_->s;
  std::vector<Mark> out;
  auto o = s.object_of(obj);
  if (!o || s.objects[*o].map) return out;
  auto& seq = *s.objects[*o].seq;
  std::vector<std::uint32_t> active;  // mark begin ops currently open
  struct Open {
    std::uint32_t name;
    std::uint32_t op;  // winning begin op
    std::size_t start;
  };
  std::vector<Open> open;  // one per name with a non-null value over the previous character
  std::size_t pos = 0;
  // Emits the range ending at end and drops it from open.
  auto close = [&](std::size_t i, std::size_t end) {
    auto& m = open[i];
    out.push_back(Mark{m.start, end, s.names[m.name], s.load_value(s.ops[m.op].value)});
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
  };
  for (std::size_t li = 0; li < seq.leaf_count(); ++li) {
    for (auto e : seq.leaf_at(li).elems) {
      const Op& op = s.ops[e];
      if (op.action == kMark) {
        if (s.mark_name(e) != kNone) {
          active.push_back(e);
        } else {
          for (std::size_t i = 0; i < active.size(); ++i) {
            const Op& b = s.ops[active[i]];
            // Only its own begin is closed; other marks stay active.
            if (b.actor == op.actor && b.counter + 1 == op.counter) {
              active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
              break;
            }
          }
        }
        continue;
      }
      if (!op.elem_visible) continue;
      // Winning mark per name over this character.
      std::vector<std::pair<std::uint32_t, std::uint32_t>> win;  // name, op
      for (auto a : active) {
        const Op& b = s.ops[a];
        auto it = std::find_if(win.begin(), win.end(),
                               [&](auto& p) { return p.first == s.mark_name(a); });
        if (it == win.end())
          win.emplace_back(s.mark_name(a), a);
        else if (s.op_less(s.ops[it->second], b))
          it->second = a;
      }
      // Close open ranges whose mark changed or ended.
      for (std::size_t i = open.size(); i-- > 0;) {
        auto it =
            std::find_if(win.begin(), win.end(), [&](auto& p) { return p.first == open[i].name; });
        bool same = it != win.end() &&
                    s.load_value(s.ops[it->second].value) == s.load_value(s.ops[open[i].op].value);
        // Example: bold on [1,3) of "abcd" opens at pos 1; at pos 3 no bold is active, so it
        // closes as {1, 3}.
        if (!same) close(i, pos);
      }
      for (auto& [name, a] : win) {
        // A null winner, from unmark, opens nothing, though it has already closed an earlier
        // range.
        if (s.ops[a].value.type == ScalarValue::Type::Null) continue;
        bool is_open =
            std::any_of(open.begin(), open.end(), [&](auto& m) { return m.name == name; });
        if (!is_open) open.push_back(Open{name, a, pos});
      }
      ++pos;
    }
  }
  while (!open.empty()) close(open.size() - 1, pos);
  // Sorted by name, then start, for a stable order independent of the walk.
  std::sort(out.begin(), out.end(), [](const Mark& a, const Mark& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.start < b.start;
  });
  return out;
}

// nullopt for an unknown id.
std::optional<ObjType> Document::object_type(const ObjId& obj) const {
  auto o = impl_->s.object_of(obj);
  if (!o) return std::nullopt;
  return impl_->s.objects[*o].type;
}

}  // namespace automerge
