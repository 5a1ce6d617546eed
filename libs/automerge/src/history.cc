// History queries and the storage entry points of the public API.
#include <algorithm>
#include <unordered_set>

#include "chunk.h"
#include "doc_impl.h"

namespace automerge {

using namespace detail;

ChangeInfo Document::Impl::info(std::uint32_t ci) const {
  const ChangeRecord& r = s.changes[ci];
  ChangeInfo out;
  out.hash = r.hash;
  out.actor = ActorId::from_raw(s.actors[r.actor]);
  out.seq = r.seq;
  out.start_op = r.start_op;
  out.op_count = r.op_count;
  for (auto d : s.deps(ci)) out.deps.push_back(s.changes[d].hash);
  std::sort(out.deps.begin(), out.deps.end());
  out.time = s.time(ci);
  out.message = s.message(ci);
  return out;
}

std::vector<ChangeHash> Document::heads() const {
  std::vector<ChangeHash> out;
  for (auto h : impl_->s.heads) out.push_back(impl_->s.changes[h].hash);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<ChangeInfo> Document::changes() const {
  std::vector<ChangeInfo> out;
  out.reserve(impl_->s.changes.size());
  for (std::uint32_t i = 0; i < impl_->s.changes.size(); ++i) out.push_back(impl_->info(i));
  return out;
}

namespace {

// Changes not reachable from `heads`, in causal order.
std::vector<std::uint32_t> changes_after(const OpSet& s, std::span<const ChangeHash> heads) {
  std::vector<bool> known(s.changes.size(), false);
  std::vector<std::uint32_t> stack;
  for (auto& h : heads) {
    auto it = s.change_index.get(h);
    if (it != kNone) stack.push_back(it);
  }
  while (!stack.empty()) {
    auto c = stack.back();
    stack.pop_back();
    if (known[c]) continue;
    known[c] = true;
    for (auto d : s.deps(c)) stack.push_back(d);
  }
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < s.changes.size(); ++i)
    if (!known[i]) out.push_back(i);
  return out;
}

}  // namespace

std::vector<ChangeInfo> Document::changes_since(std::span<const ChangeHash> heads) const {
  std::vector<ChangeInfo> out;
  for (auto i : changes_after(impl_->s, heads)) out.push_back(impl_->info(i));
  return out;
}

std::optional<ChangeInfo> Document::change_by_hash(const ChangeHash& hash) const {
  auto it = impl_->s.change_index.get(hash);
  if (it == kNone) return std::nullopt;
  return impl_->info(it);
}

bool Document::has_change(const ChangeHash& hash) const {
  return impl_->s.change_index.contains(hash);
}

std::optional<Bytes> Document::change_bytes(const ChangeHash& hash) const {
  auto it = impl_->s.change_index.get(hash);
  if (it == kNone) return std::nullopt;
  return impl_->change_raw(it);
}

std::vector<Bytes> Document::change_chunks_since(std::span<const ChangeHash> heads) const {
  std::vector<Bytes> out;
  for (auto i : changes_after(impl_->s, heads)) out.push_back(impl_->change_raw(i));
  return out;
}

std::vector<ChangeHash> Document::missing_deps() const {
  const auto& queue = impl_->s.queue;
  std::unordered_set<ChangeHash> queued;
  for (auto& q : queue) queued.insert(q.hash);
  std::vector<ChangeHash> out;
  for (auto& q : queue) {
    auto header = read_change_header(q.body());  // checked when queued
    if (!header) continue;
    for (std::size_t i = 0; i < header->dep_count(); ++i) {
      const ChangeHash d = header->dep(i);
      if (!impl_->s.change_index.contains(d) && !queued.contains(d)) out.push_back(d);
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::size_t Document::queued_changes() const { return impl_->s.queue.size(); }

// ---- storage ----------------------------------------------------------------------------------

Result<Document> Document::load(std::span<const std::uint8_t> bytes) {
  return load(bytes, ActorId::random());
}

Result<Document> Document::load(std::span<const std::uint8_t> bytes, ActorId actor) {
  Document doc(std::move(actor));
  if (bytes.empty()) return std::unexpected(Error{ErrorCode::Truncated, "no bytes to load"});
  if (auto st = doc.impl_->load_chunks(as_view(bytes), nullptr); !st)
    return std::unexpected(st.error());
  doc.impl_->incremental_from = doc.impl_->s.changes.size();
  return doc;
}

Bytes Document::save() {
  impl_->commit({});
  impl_->incremental_from = impl_->s.changes.size();
  return impl_->save_document();
}

Bytes Document::save_incremental() {
  impl_->commit({});
  Bytes out;
  for (auto i = impl_->incremental_from; i < impl_->s.changes.size(); ++i) {
    auto raw = impl_->change_raw(static_cast<std::uint32_t>(i));
    out.insert(out.end(), raw.begin(), raw.end());
  }
  impl_->incremental_from = impl_->s.changes.size();
  return out;
}

Result<std::size_t> Document::load_incremental(std::span<const std::uint8_t> bytes) {
  impl_->commit({});
  std::size_t applied = 0;
  if (auto st = impl_->load_chunks(as_view(bytes), &applied); !st)
    return std::unexpected(st.error());
  return applied;
}

Status Document::apply_changes(std::span<const std::uint8_t> chunks) {
  impl_->commit({});
  return impl_->load_chunks(as_view(chunks), nullptr);
}

Status Document::apply_changes(std::span<const Bytes> chunks) {
  impl_->commit({});
  return impl_->load_chunks(chunks, nullptr);
}

// The other document's changes that this one lacks, applied as one batch. They are listed as
// every replica lists them, so merges order their changes alike everywhere: a depth-first walk
// from the other's heads (taken in hash order, each change's dependencies pushed in hash order),
// stopping at changes this document has, reversed.
Status Document::merge(Document& other) {
  impl_->commit({});
  other.impl_->commit({});
  const detail::OpSet& o = other.impl_->s;
  const auto by_hash = [&](std::uint32_t a, std::uint32_t b) {
    return o.changes[a].hash < o.changes[b].hash;
  };
  std::vector<std::uint32_t> stack(o.heads.begin(), o.heads.end());
  std::sort(stack.begin(), stack.end(), by_hash);
  std::vector<bool> seen(o.changes.size(), false);
  std::vector<std::uint32_t> missing, deps;
  while (!stack.empty()) {
    const std::uint32_t ci = stack.back();
    stack.pop_back();
    if (seen[ci]) continue;
    seen[ci] = true;
    if (impl_->s.change_index.contains(o.changes[ci].hash)) continue;
    missing.push_back(ci);
    const auto d = o.deps(ci);
    deps.assign(d.begin(), d.end());
    std::sort(deps.begin(), deps.end(), by_hash);
    stack.insert(stack.end(), deps.begin(), deps.end());
  }
  std::reverse(missing.begin(), missing.end());
  std::vector<Bytes> chunks;
  std::vector<ChangeHash> empty_messages;
  chunks.reserve(missing.size());
  for (auto ci : missing) {
    chunks.push_back(other.impl_->change_raw(ci));
    if (const auto m = o.message(ci); m && m->empty()) empty_messages.push_back(o.changes[ci].hash);
  }
  return impl_->load_chunks(std::span<const Bytes>(chunks), nullptr, empty_messages);
}

Document Document::fork(std::optional<ActorId> actor) {
  impl_->commit({});
  Document copy(actor ? std::move(*actor) : ActorId::random());
  // One change at a time: a batch could reorder them, and the copy keeps this one's order.
  for (std::uint32_t i = 0; i < impl_->s.changes.size(); ++i) {
    Bytes raw = impl_->change_raw(i);
    std::span<const ChangeHash> empty;
    if (const auto m = impl_->s.message(i); m && m->empty()) empty = {&impl_->s.changes[i].hash, 1};
    (void)copy.impl_->load_chunks(as_view(raw), nullptr, empty);
  }
  copy.impl_->incremental_from = copy.impl_->s.changes.size();
  return copy;
}

}  // namespace automerge
