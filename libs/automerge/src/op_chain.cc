// The ops of a key or list element: successors, visibility, counters, and the chain that
// keeps the visible ops first (see OpSet::op_visible).
#include "op_set.h"

namespace automerge::detail {

namespace {

// Whether `succ` adds to the counter `target` rather than replacing or deleting it.
bool increments(const Op& target, const Op& succ) {
  return succ.action == kInc && target.action == kSet &&
         target.value.type == ScalarValue::Type::Counter;
}

}  // namespace

// Starts from the op's own value and, only when it has successors, adds the increments summed for
// it in counter_incs, keyed by its index in `ops`. The sum is unsigned, so it wraps: value 10 with
// a stored increment of -3 (held as 2^64 - 3) gives 10 + 2^64 - 3, which is 7 after wrapping.
std::int64_t OpSet::counter_total(const Op& op) const {
  auto total = static_cast<std::uint64_t>(slot_int(op.value));
  if (op.succ != kNone) {
    const auto index = static_cast<std::uint32_t>(&op - ops.data());
    if (const auto it = counter_incs.find(index); it != counter_incs.end()) total += it->second;
  }
  return static_cast<std::int64_t>(total);
}

// Walks the visible ops of a chain and keeps the greatest under op_less; kNone when none is
// visible.
std::uint32_t OpSet::winner(std::uint32_t first) const {
  std::uint32_t best = kNone;
  for_each_visible(first, [&](std::uint32_t i) {
    if (best == kNone || op_less(ops[best], ops[i])) best = i;
  });
  return best;
}

// Because a chain keeps its visible ops first, testing its head (e.next) settles whether any op of
// the element shows. The sequence's visible count changes only when the flag flips, so repeated
// calls never count an element twice.
void OpSet::refresh_elem(std::uint32_t elem) {
  Op& e = ops[elem];
  if (!e.insert) return;
  const bool vis =
      e.action != kMark && (op_visible(e) || (e.next != kNone && op_visible(ops[e.next])));
  if (vis != e.elem_visible) {
    e.elem_visible = vis;
    objects[e.obj].seq->add_visible(e.aux, vis ? 1 : -1);
  }
}

// The chain head an op belongs to: the map entry for its key, or the `next` field of its element's
// insert op. Inserts belong to no chain.
std::uint32_t* OpSet::chain_of(std::uint32_t op) {
  const Op& o = ops[op];
  if (o.insert) return nullptr;  // only list elements insert
  Object& obj = objects[o.obj];
  if (obj.map) return &obj.map->find(names[o.key])->second;
  return &ops[o.key].next;
}

// A stable split into visible ops followed by hidden ones, each group keeping its order. Two tail
// pointers append to each group, the hidden group is ended, then it is joined after the last
// visible op. When nothing is visible, `shown_end` still points at `shown`, so the head becomes
// the hidden group.
void OpSet::sort_chain(std::uint32_t& head) {
  if (head == kNone || ops[head].next == kNone) return;
  std::uint32_t shown = kNone, hidden = kNone;
  std::uint32_t* shown_end = &shown;
  std::uint32_t* hidden_end = &hidden;
  for (auto i = head; i != kNone;) {
    const auto next = ops[i].next;
    std::uint32_t*& end = op_visible(ops[i]) ? shown_end : hidden_end;
    *end = i;
    end = &ops[i].next;
    i = next;
  }
  *hidden_end = kNone;
  *shown_end = hidden;
  head = shown;
}

// Requires `op` to be in the chain. It clears the op's own link so a later link_into_chain starts
// it fresh.
void OpSet::unlink_from_chain(std::uint32_t& head, std::uint32_t op) {
  std::uint32_t* link = &head;
  while (*link != op) link = &ops[*link].next;
  *link = ops[op].next;
  ops[op].next = kNone;
}

// A visible op goes to the front. A hidden op goes after the last visible one, so the chain stays
// visible-first.
void OpSet::link_into_chain(std::uint32_t& head, std::uint32_t op) {
  std::uint32_t* link = &head;
  if (!op_visible(ops[op]))
    while (*link != kNone && op_visible(ops[*link])) link = &ops[*link].next;
  ops[op].next = *link;
  *link = op;
}

// An increment of a counter adds to its total and leaves it visible. Any other successor, a delete
// record included, marks the target covered.
void OpSet::add_succ(std::uint32_t target, std::uint32_t succ) {
  if (is_del(target)) return;
  Op& t = ops[target];
  t.succ_single = push_link(succ_links, t.succ, t.succ_single, succ);
  if (!is_del(succ) && increments(t, ops[succ]))
    counter_incs[target] += static_cast<std::uint64_t>(slot_int(ops[succ].value));
  else
    t.covered = true;
}

// Removing an increment only takes back its amount; covered was never set by it. Otherwise covered
// is recomputed from the successors that remain.
void OpSet::pop_succ(std::uint32_t target) {
  if (is_del(target)) return;
  Op& t = ops[target];
  const PoppedLink popped = pop_link(succ_links, t.succ, t.succ_single);
  t.succ_single = popped.single;
  if (!is_del(popped.item) && increments(t, ops[popped.item])) {
    counter_incs[target] -= static_cast<std::uint64_t>(slot_int(ops[popped.item].value));
    return;
  }
  bool covered = false;
  for_each_succ(t,
                [&](std::uint32_t x) { covered = covered || is_del(x) || !increments(t, ops[x]); });
  t.covered = covered;
}

// With a single successor the op id is held inline in `succ`; otherwise every link naming `from`
// is rewritten.
void OpSet::replace_succ(std::uint32_t target, std::uint32_t from, std::uint32_t to) {
  Op& t = ops[target];
  if (t.succ_single) {
    if (t.succ == from) t.succ = to;
    return;
  }
  for (auto l = t.succ; l != kNone; l = succ_links[l].next)
    if (succ_links[l].op == from) succ_links[l].op = to;
}

void OpSet::rechain(std::uint32_t op) {
  if (std::uint32_t* head = chain_of(op)) {
    unlink_from_chain(*head, op);
    link_into_chain(*head, op);
  }
}

// Hiddenness is read from `covered` before and after the pop. Only an op that shows again needs
// moving to the visible front.
void OpSet::take_back_succ(std::uint32_t target) {
  if (is_del(target)) return;  // a delete record keeps no successors
  const bool was_hidden = ops[target].covered;
  pop_succ(target);
  if (was_hidden && !ops[target].covered) rechain(target);
}

// The target's visibility is read before add_succ so that only an op that was showing is moved.
// Element visibility is refreshed for list and text objects alone.
void OpSet::link_del(std::uint32_t del) {
  if (log_ops) logged_ops.push_back(del);
  const std::uint32_t target = del_of(del).target;
  const bool was_visible = op_visible(ops[target]);
  add_succ(target, del);
  // A hidden op leaves the visible front of its chain.
  if (was_visible) rechain(target);
  if (!objects[ops[target].obj].map) refresh_elem(key_at(target));
}

void OpSet::unlink_del(std::uint32_t del) {
  const std::uint32_t target = del_of(del).target;
  take_back_succ(target);
  if (!objects[ops[target].obj].map) refresh_elem(key_at(target));
}

// Map keys get their chain entry created here, with kNone when the key is new.
void OpSet::link_op(std::uint32_t op_index, std::span<const std::uint32_t> preds) {
  if (log_ops) logged_ops.push_back(op_index);
  // The chain the op joins: its map key's (made with the key) or its element's; an insert
  // is an element of its own.
  std::uint32_t* head = nullptr;
  {
    Op& op = ops[op_index];
    Object& o = objects[op.obj];
    if (o.map) {
      head = &emplace_key(*o.map, names[op.key], kNone).first->second;
    } else if (op.insert) {
      op.elem_visible = op.action != kMark && op_visible(op);
      insert_elem(op.obj, op.key, op_index);
    } else {
      head = &ops[op.key].next;
    }
  }
  // Predecessors the op hides leave the visible front of their chains (mostly the op's own).
  // An element's insert op stands before its chain, not in it (see op_visible).
  auto chain_for = [&](std::uint32_t p) {
    const Op& po = ops[p];
    const Op& cur = ops[op_index];
    if (po.insert) return static_cast<std::uint32_t*>(nullptr);
    return head && po.obj == cur.obj && po.key == cur.key ? head : chain_of(p);
  };
  // Each hidden predecessor is unlinked before the op is placed and relinked after it. This keeps
  // the chain visible-first while the op is linked. No insert predecessor is collected, so
  // chain_for never yields null at the relink.
  newly_covered.clear();
  for (auto p : preds) {
    if (is_del(p)) {  // a delete record: neither shown nor in a chain, nor keeping successors
      add_pred(op_index, p);
      continue;
    }
    const bool was_visible = op_visible(ops[p]);
    add_succ(p, op_index);
    add_pred(op_index, p);
    if (!was_visible || !ops[p].covered) continue;
    if (std::uint32_t* chain = chain_for(p)) {
      unlink_from_chain(*chain, p);
      newly_covered.push_back(p);
    }
  }
  if (head) link_into_chain(*head, op_index);
  for (auto p : newly_covered) link_into_chain(*chain_for(p), p);

  // The new object's id is the count of objects before the push: with 3 objects it gets id 3.
  if (ops[op_index].makes_object()) {
    Object child;
    auto a = ops[op_index].action;
    child.type = a == kMakeList ? ObjType::List : a == kMakeText ? ObjType::Text : ObjType::Map;
    child.create_op = op_index;
    if (child.type == ObjType::Map)
      child.map = std::make_unique<std::map<std::string, std::uint32_t>>();
    else
      child.seq = std::make_unique<Sequence>();
    set_made_or_name(op_index, static_cast<std::uint32_t>(objects.size()));
    objects.push_back(std::move(child));
  }
  // `cur` is read again after the push because earlier references may no longer hold. Predecessors
  // in other elements of the same object get their visibility refreshed too.
  if (!objects[ops[op_index].obj].map) {
    const Op& cur = ops[op_index];
    std::uint32_t elem = cur.insert ? op_index : cur.key;
    refresh_elem(elem);
    for (auto p : preds) {
      if (is_del(p)) continue;
      const Op& po = ops[p];
      if (po.obj != cur.obj) continue;
      std::uint32_t pe = po.insert ? p : po.key;
      if (pe != elem) refresh_elem(pe);
    }
  }
}

}  // namespace automerge::detail
