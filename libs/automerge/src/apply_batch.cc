// Applying a batch of chunks: a concatenation from load or load_incremental, or a list of change
// chunks. The order in which a batch's changes are applied is the order a save lists them, so it
// follows one rule that every replica shares:
//
//   pending: the changes already waiting for dependencies (in their order), then the batch's
//            changes (in input order), skipping any already applied or already pending;
//   ready:   a first-in first-out queue, seeded with the pending changes whose dependencies are
//            all present, in pending order;
//   loop:    take the front, apply it, and append every pending change it made ready, in pending
//            order.
//
// Changes never made ready wait for a later batch. Even a batch already in causal order can
// come out in another order (init, A, B, D, C with D after B and C after A applies as
// init, A, B, C, D), which is why each change is not simply applied as it arrives.
//
// The whole input is framed and checksummed, and every change's header read, before anything is
// applied: a batch whose bytes do not parse changes nothing. Ops are decoded one change at a
// time as the change is applied, so a change whose columns are malformed or whose ops do not
// fit the document stops the batch with an error; the changes applied before it stay, it and the
// rest of its batch are dropped, and changes that were already waiting keep waiting.
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>

#include "chunk.h"
#include "doc_impl.h"
#include "leb.h"

namespace automerge {

using namespace detail;

namespace {

// A change of a batch, not yet decoded beyond its header. A batch holds one per change, often
// hundreds of thousands of them in fresh memory, so the fields are packed into 56 bytes: a
// chunk of 4 GiB or more is refused (see fits) and a chunk header takes at most 19 bytes.
struct BatchChange {
  ChangeHash hash;
  Bytes* owned = nullptr;      // the chunk's own storage, when it may be moved from
  const char* data = nullptr;  // the change chunk (uncompressed form)
  std::uint32_t size = 0;
  std::uint8_t body_offset = 0;  // where its contents start
  bool empty_message = false;    // message "" where the chunk can only say "none"

  static bool fits(std::string_view chunk) { return chunk.size() <= UINT32_MAX; }
  static BatchChange make(const ChangeHash& hash, std::string_view chunk, std::size_t body_offset,
                          Bytes* owned, bool empty_message = false) {
    return BatchChange{hash,
                       owned,
                       chunk.data(),
                       static_cast<std::uint32_t>(chunk.size()),
                       static_cast<std::uint8_t>(body_offset),
                       empty_message};
  }

  std::string_view chunk() const { return {data, size}; }
  std::string_view body() const { return {data + body_offset, size - body_offset}; }
};
static_assert(sizeof(BatchChange) == 56);

// A document chunk met in a batch, and where among the batch's changes it stood.
struct BatchDocument {
  std::size_t position;
  std::string_view body;
};

struct Batch {
  LargeVector<BatchChange> changes;  // the changes waiting before, then the batch's
  std::size_t waiting = 0;           // how many of `changes` were waiting before
  std::vector<BatchDocument> documents;
  std::deque<Bytes> owned;       // chunks rebuilt while reading (stable addresses)
  std::size_t inflate_left = 0;  // what compressed chunks of the batch may still inflate to
};

Status add_change(Batch& batch, const ChangeHash& hash, std::string_view chunk,
                  std::string_view body, Bytes* owned) {
  if (!BatchChange::fits(chunk))
    return std::unexpected(Error{ErrorCode::OversizedLength, "change chunk exceeds 4 GiB"});
  auto header = read_change_header(body);
  if (!header) return std::unexpected(header.error());
  batch.changes.push_back(
      BatchChange::make(hash, chunk, static_cast<std::size_t>(body.data() - chunk.data()), owned));
  return {};
}

// Frames every chunk of `bytes`, verifies checksums and reads change headers.
Status read_chunks(std::string_view bytes, Batch& batch) {
  while (!bytes.empty()) {
    auto chunk = parse_chunk(bytes);
    if (!chunk) return std::unexpected(chunk.error());
    bytes.remove_prefix(chunk->whole.size());
    switch (chunk->type) {
      case ChunkType::Document:
        batch.documents.push_back(BatchDocument{batch.changes.size(), chunk->body});
        break;
      case ChunkType::Change:
        if (auto st = add_change(batch, chunk->hash, chunk->whole, chunk->body, nullptr); !st)
          return st;
        break;
      case ChunkType::CompressedChange: {
        auto inflated = inflate_within(chunk->body, batch.inflate_left);
        if (!inflated) return std::unexpected(inflated.error());
        ChangeHash h;
        Bytes& raw =
            batch.owned.emplace_back(make_chunk(ChunkType::Change, as_view(*inflated), &h));
        // The checksum normally covers the change it holds; one over the compressed bytes is
        // accepted too.
        if (std::memcmp(h.data(), chunk->whole.data() + 4, 4) != 0 &&
            std::memcmp(chunk->hash.data(), chunk->whole.data() + 4, 4) != 0) {
          return std::unexpected(
              Error{ErrorCode::BadChecksum, "chunk checksum does not match its contents"});
        }
        const std::string_view whole = as_view(raw);
        if (auto st =
                add_change(batch, h, whole, whole.substr(whole.size() - inflated->size()), &raw);
            !st)
          return st;
        break;
      }
    }
  }
  return {};
}

Bytes to_bytes(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  return Bytes(p, p + s.size());  // same element type: one memcpy
}

std::uint32_t body_offset(std::string_view chunk) {
  Reader r(chunk.substr(9));
  (void)r.uleb();
  return static_cast<std::uint32_t>(r.pos() - reinterpret_cast<const std::uint8_t*>(chunk.data()));
}

}  // namespace

void Document::Impl::reserve_changes(std::size_t n) {
  if (n <= 16) return;
  reserve_large(s.changes, s.changes.size() + n);
  reserve_large(s.ops, s.ops.size() + n);
  reserve_large(s.dep_pool, s.dep_pool.size() + n);  // most changes have one dependency
  s.change_index.reserve(s.changes.size() + n);
  // The links between ops grow with the ops that replace others, which a batch does not count
  // ahead: room for one a change, which they grow past by doubling.
  reserve_large(s.succ_links, s.succ_links.size() + n);
  reserve_large(s.pred_links, s.pred_links.size() + n);
}

namespace {

// The pending list of a batch with its dependency graph.
class PendingChanges {
 public:
  // Takes the batch's changes, dropping those already applied to `s` and repeats.
  PendingChanges(Batch& batch, const OpSet& s)
      : changes_(std::move(batch.changes)), index_(changes_) {
    // Hash index slots are random: fetched this many changes ahead of their insertion.
    constexpr std::size_t kAhead = 16;
    index_.reserve(changes_.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < changes_.size(); ++i) {
      if (i + kAhead < changes_.size()) index_.prefetch(changes_[i + kAhead].hash);
      if (s.change_index.contains(changes_[i].hash)) continue;
      changes_[kept] = changes_[i];
      if (!index_.insert(static_cast<std::uint32_t>(kept))) continue;
      ++kept;
      if (i < batch.waiting) from_queue_ = kept;
    }
    changes_.resize(kept);
  }

  std::size_t size() const { return changes_.size(); }
  // How many of the pending changes were waiting before the batch (they come first).
  std::size_t from_queue() const { return from_queue_; }
  BatchChange& operator[](std::size_t i) { return changes_[i]; }

  // Counts each change's dependencies missing from `s` and links every pending dependency to
  // the changes waiting on it, in pending order.
  void link(const OpSet& s) {
    const auto n = static_cast<std::uint32_t>(changes_.size());
    // Per change: missing count, start of its waiting list (n + 1), fill cursor; one buffer.
    reserve_large(counts_, 3 * std::size_t{n} + 1);
    counts_.assign(3 * std::size_t{n} + 1, 0);
    missing_ = counts_.data();
    waiting_begin_ = counts_.data() + n;
    std::uint32_t* fill = counts_.data() + 2 * std::size_t{n} + 1;
    LargeVector<std::pair<std::uint32_t, std::uint32_t>> edges;  // (dependency, dependent)
    reserve_large(edges, n);                                     // most changes have one dependency
    // Hash index slots are random: the first dependency's is fetched this many changes ahead.
    // The dependencies read then are kept until their change's turn, in a ring.
    constexpr std::uint32_t kAhead = 16;
    std::array<ChangeDeps, kAhead> ahead;
    for (std::uint32_t i = 0; i < std::min(n, kAhead); ++i)
      ahead[i] = change_deps(changes_[i].body());
    for (std::uint32_t i = 0; i < n; ++i) {
      const ChangeDeps deps = ahead[i % kAhead];
      if (i + kAhead < n) {
        ahead[i % kAhead] = change_deps(changes_[i + kAhead].body());
        if (ahead[i % kAhead].count() > 0) index_.prefetch(ahead[i % kAhead].dep(0));
      }
      for (std::size_t d = 0; d < deps.count(); ++d) {
        const ChangeHash dep = deps.dep(d);
        if (s.find_change(dep) != kNone) continue;
        ++missing_[i];
        if (auto j = index_.get(dep); j != kNone) edges.emplace_back(j, i);
      }
    }
    // Counting sort by dependency; stable, so each list stays in pending order.
    for (auto& e : edges) ++waiting_begin_[e.first + 1];
    for (std::uint32_t i = 0; i < n; ++i) waiting_begin_[i + 1] += waiting_begin_[i];
    std::copy(waiting_begin_, waiting_begin_ + n, fill);
    reserve_large(waiting_, edges.size());
    waiting_.resize(edges.size());
    for (auto& e : edges) waiting_[fill[e.first]++] = e.second;
  }

  // The order in which the changes apply: first in, first out from the ready ones, each
  // followed in turn by the changes it makes ready. Changes left out never become ready.
  LargeVector<std::uint32_t> order() {
    LargeVector<std::uint32_t> out;
    reserve_large(out, changes_.size());
    for (std::uint32_t i = 0; i < changes_.size(); ++i)
      if (missing_[i] == 0) out.push_back(i);
    for (std::size_t next = 0; next < out.size(); ++next) {
      const std::uint32_t i = out[next];
      for (auto k = waiting_begin_[i]; k < waiting_begin_[i + 1]; ++k)
        if (--missing_[waiting_[k]] == 0) out.push_back(waiting_[k]);
    }
    return out;
  }

 private:
  LargeVector<BatchChange> changes_;
  HashIndex<LargeVector<BatchChange>> index_;
  std::size_t from_queue_ = 0;
  LargeVector<std::uint32_t> counts_;
  std::uint32_t* missing_ = nullptr;        // in counts_
  std::uint32_t* waiting_begin_ = nullptr;  // in counts_: per change, its range in waiting_
  LargeVector<std::uint32_t> waiting_;
};

// When no change of `batch` is ready, queues them all (after the checks a batch makes on
// changes that wait) and returns true; `queued` indexes the queue's hashes.
Status queue_full() {
  return std::unexpected(
      Error{ErrorCode::OversizedLength, "too many changes are waiting for their dependencies"});
}

Result<bool> queue_if_none_ready(OpSet& s, std::unordered_set<ChangeHash>& queued,
                                 std::size_t& queued_bytes, Batch& batch) {
  // A change is ready when all its dependencies are here; one that waits on another change of
  // the batch or of the queue can only follow a ready one.
  for (const auto& c : batch.changes) {
    if (s.change_index.contains(c.hash)) continue;
    const ChangeDeps deps = change_deps(c.body());
    bool ready = true;
    for (std::size_t d = 0; d < deps.count() && ready; ++d)
      ready = s.find_change(deps.dep(d)) != kNone;
    if (ready) return false;
  }
  // Malformed changes are refused on arrival, before any of the batch joins the queue.
  for (const auto& c : batch.changes) {
    if (s.change_index.contains(c.hash)) continue;
    if (auto st = check_change_body(c.body()); !st) return std::unexpected(st.error());
  }
  if (queued.size() != s.queue.size()) {
    queued.clear();
    queued_bytes = 0;
    for (const auto& q : s.queue) {
      queued.insert(q.hash);
      queued_bytes += q.chunk.size();
    }
  }
  for (auto& c : batch.changes) {
    if (s.change_index.contains(c.hash) || queued.contains(c.hash)) continue;
    // The same bounds as for a batch that applied: those waiting keep their place.
    if (s.queue.size() >= kMaxQueuedChanges || queued_bytes + c.chunk().size() > kMaxQueuedBytes)
      return std::unexpected(queue_full().error());
    queued.insert(c.hash);
    queued_bytes += c.chunk().size();
    Bytes chunk = c.owned ? std::move(*c.owned) : to_bytes(c.chunk());
    s.queue.push_back(QueuedChange{c.hash, std::move(chunk), c.body_offset, c.empty_message});
  }
  return true;
}

}  // namespace

Status Document::Impl::load_chunks(BatchInputs inputs, std::size_t* applied,
                                   std::span<const ChangeHash> empty_messages) {
  // Hash index slots are random: fetched this many changes ahead of their insertion.
  constexpr std::size_t kAhead = 16;
  const std::size_t before = s.changes.size();
  Batch batch;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) bytes += inputs[i].size();
  // At least one chunk per input, and few chunks are smaller than 64 bytes. Room reserved but
  // never used costs no memory.
  reserve_large(batch.changes, std::max(inputs.size(), bytes / 64 + 1));
  batch.inflate_left = inflation_budget(bytes);
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (auto st = read_chunks(inputs[i], batch); !st) return st;
  if (!empty_messages.empty()) {
    std::vector<ChangeHash> empty(empty_messages.begin(), empty_messages.end());
    std::sort(empty.begin(), empty.end());
    for (auto& c : batch.changes)
      if (std::binary_search(empty.begin(), empty.end(), c.hash)) c.empty_message = true;
  }
  if (applied) *applied = 0;
  // When nothing can apply, the new changes only join the queue: what already waits there is
  // not re-linked, so changes arriving one by one in reverse cost linear time in all.
  if (batch.documents.empty() && queue_settled) {
    auto queued = queue_if_none_ready(s, queued_hashes, queued_bytes_total, batch);
    if (!queued) return std::unexpected(queued.error());
    if (*queued) return {};
  }
  // The waiting changes come first; their chunks stay in the queue until it is rebuilt.
  if (!s.queue.empty()) {
    LargeVector<BatchChange> all;
    reserve_large(all, s.queue.size() + batch.changes.size());
    for (auto& q : s.queue)
      all.push_back(
          BatchChange::make(q.hash, as_view(q.chunk), q.body_offset, &q.chunk, q.empty_message));
    for (auto& c : batch.changes) all.push_back(c);
    for (auto& d : batch.documents) d.position += s.queue.size();
    batch.waiting = s.queue.size();
    batch.changes = std::move(all);
  }

  // A document chunk leading the input of an empty document loads as it stands, in its own
  // order; any other one joins the batch as its changes, where it stood.
  if (!batch.documents.empty()) {
    std::size_t first = 0;
    if (batch.documents[0].position == 0 && s.changes.empty() && batch.waiting == 0) {
      if (auto st = load_document_chunk(batch.documents[0].body, &batch.inflate_left); !st)
        return st;
      if (s.log_ops) s.logged_whole = true;
      first = 1;
    }
    LargeVector<BatchChange> merged;
    std::size_t next = 0;
    for (std::size_t d = first; d < batch.documents.size(); ++d) {
      Document other;
      if (auto st = other.impl_->load_document_chunk(batch.documents[d].body, &batch.inflate_left);
          !st)
        return st;
      for (; next < batch.documents[d].position; ++next) merged.push_back(batch.changes[next]);
      const OpSet& os = other.impl_->s;
      for (std::uint32_t i = 0; i < os.changes.size(); ++i) {
        Bytes& raw = batch.owned.emplace_back(other.impl_->change_raw(i));
        const auto message = os.message(i);
        if (!BatchChange::fits(as_view(raw)))
          return std::unexpected(Error{ErrorCode::OversizedLength, "change chunk exceeds 4 GiB"});
        merged.push_back(BatchChange::make(os.changes[i].hash, as_view(raw),
                                           body_offset(as_view(raw)), &raw,
                                           message && message->empty()));
      }
    }
    for (; next < batch.changes.size(); ++next) merged.push_back(batch.changes[next]);
    batch.changes = std::move(merged);
  }

  // Moving the queue keeps its chunks where they are.
  std::vector<QueuedChange> waiting = std::move(s.queue);
  s.queue.clear();
  queued_hashes.clear();  // rebuilt when next needed
  PendingChanges pending(batch, s);
  const std::size_t from_queue = pending.from_queue();
  pending.link(s);
  const LargeVector<std::uint32_t> order = pending.order();

  // Changes are decoded as they apply; the batch's changes that are going to wait are checked
  // now, so malformed bytes are refused on arrival and not when their dependencies come.
  std::vector<bool> applies(pending.size(), false);
  for (auto i : order) applies[i] = true;
  Status status;
  for (std::uint32_t i = static_cast<std::uint32_t>(from_queue); i < pending.size() && status; ++i)
    if (!applies[i]) status = check_change_body(pending[i].body());

  std::vector<bool> done(pending.size(), false);
  if (status) {
    StoredChange decoded;  // the fields before the ops, reused from change to change
    ChangeOpReader reader;
    reader.lazy_strings(true);
    s.defer_settle = true;
    reserve_changes(order.size());
    for (std::size_t next = 0; next < order.size(); ++next) {
      if (next + kAhead < order.size()) s.change_index.prefetch(pending[order[next + kAhead]].hash);
      const std::uint32_t i = order[next];
      BatchChange& c = pending[i];
      done[i] = true;
      status = reader.open(c.body(), decoded);
      if (!status) break;
      if (c.empty_message && !decoded.message) decoded.message.emplace();
      // Changes that waited were checked for canonical form when they joined the queue.
      if (auto st = apply_ready(c.hash, decoded, reader, i < from_queue); !st) {
        status = st;
        break;
      }
    }
    s.defer_settle = false;
    s.settle_all();
  }

  // What was not applied waits, unless an error stopped the batch: then only what was waiting
  // before it stays.
  // The queue is bounded in count and bytes: changes whose dependencies never come must not
  // grow a document without end. Those waiting already keep their place; new ones beyond the
  // bounds are refused.
  const std::size_t keep = status ? pending.size() : from_queue;
  std::size_t queued_bytes = 0;
  for (std::uint32_t i = 0; i < keep; ++i) {
    if (done[i]) continue;
    BatchChange& c = pending[i];
    if (i >= from_queue && (s.queue.size() >= kMaxQueuedChanges ||
                            queued_bytes + c.chunk().size() > kMaxQueuedBytes)) {
      if (status) status = queue_full();
      break;
    }
    queued_bytes += c.chunk().size();
    Bytes chunk = c.owned ? std::move(*c.owned) : to_bytes(c.chunk());
    s.queue.push_back(QueuedChange{c.hash, std::move(chunk), c.body_offset, c.empty_message});
  }
  queued_bytes_total = queued_bytes;
  queue_settled = status.has_value();
  if (applied) *applied = s.changes.size() - before;
  return status;
}

}  // namespace automerge
