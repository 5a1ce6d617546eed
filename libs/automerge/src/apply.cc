// Applying changes from peers: validation before any mutation, the dependency queue, and
// reading concatenations of chunks.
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

Status Document::Impl::apply_stored(ChangeHash hash, Bytes raw, StoredChange change) {
  if (s.change_index.contains(hash)) return {};
  auto ready = [&](const StoredChange& c) {
    return std::all_of(c.deps.begin(), c.deps.end(),
                       [&](const ChangeHash& d) { return s.find_change(d) != kNone; });
  };
  if (!ready(change)) {
    bool queued = std::any_of(s.queue.begin(), s.queue.end(),
                              [&](const QueuedChange& q) { return q.hash == hash; });
    if (!queued) s.queue.push_back(QueuedChange{hash, std::move(raw), std::move(change)});
    return {};
  }
  if (auto st = apply_ready(hash, raw, change); !st) return st;
  // Drain queued changes whose dependencies have now arrived.
  bool progress = !s.queue.empty();
  while (progress) {
    progress = false;
    for (std::size_t i = 0; i < s.queue.size();) {
      auto& q = s.queue[i];
      if (s.change_index.contains(q.hash)) {
        s.queue.erase(s.queue.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      if (ready(q.change)) {
        QueuedChange item = std::move(q);
        s.queue.erase(s.queue.begin() + static_cast<std::ptrdiff_t>(i));
        if (auto st = apply_ready(item.hash, item.raw, item.change); !st) return st;
        progress = true;
        continue;
      }
      ++i;
    }
  }
  return {};
}

Status Document::Impl::apply_ready(const ChangeHash& hash, Bytes& raw, StoredChange& c) {
  if (c.actors.empty()) return std::unexpected(malformed("change has no actor"));
  // Actor indices of the change mapped to the document's table (interning is harmless: the
  // saved actor list is derived from the changes).
  std::vector<std::uint32_t> amap;
  amap.reserve(c.actors.size());
  for (auto& a : c.actors) amap.push_back(s.intern_actor(a));
  std::uint32_t author = amap[0];
  std::uint64_t expected_seq = s.changes_by_actor[author].size() + 1;
  if (c.seq != expected_seq) {
    return std::unexpected(malformed("change " + hash.hex() + " has seq " + std::to_string(c.seq) +
                                     " but actor " + ActorId::from_raw(c.actors[0]).hex() +
                                     " is at seq " + std::to_string(expected_seq - 1)));
  }
  if (!s.changes_by_actor[author].empty() &&
      c.start_op <= s.changes[s.changes_by_actor[author].back()].max_op) {
    return std::unexpected(malformed("change " + hash.hex() + " reuses op counters of its actor"));
  }
  const std::uint64_t first = c.start_op;
  const std::uint64_t n = c.ops.size();
  auto in_change = [&](const OpRef& r) {
    return amap[r.actor] == author && r.counter >= first && r.counter < first + n;
  };

  // Validate every reference before touching the document.
  for (std::uint64_t i = 0; i < n; ++i) {
    const ChangeOp& op = c.ops[i];
    if (op.action > 255)
      return std::unexpected(malformed("unknown action " + std::to_string(op.action)));
    ObjType type = ObjType::Map;
    if (op.obj.counter != 0) {
      if (in_change(op.obj)) {
        auto k = op.obj.counter - first;
        if (k >= i || !is_make(c.ops[k].action))
          return std::unexpected(malformed("operation targets an unknown object"));
        auto a = c.ops[k].action;
        type = a == kMakeList ? ObjType::List : a == kMakeText ? ObjType::Text : ObjType::Map;
      } else {
        auto o = s.find_op(op.obj.counter, amap[op.obj.actor]);
        if (o == kNone || s.ops[o].child == kNone)
          return std::unexpected(malformed("operation targets an unknown object"));
        type = s.objects[s.ops[o].child].type;
      }
    }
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
        if (k >= i || !c.ops[k].insert || c.ops[k].obj != op.obj) {
          return std::unexpected(malformed("operation targets an unknown list element"));
        }
      } else {
        auto e = s.find_op(op.key_elem.counter, amap[op.key_elem.actor]);
        if (e == kNone || !s.ops[e].insert)
          return std::unexpected(malformed("operation targets an unknown list element"));
        auto want =
            op.obj.counter == 0 ? 0u : s.ops[s.find_op(op.obj.counter, amap[op.obj.actor])].child;
        if (s.ops[e].obj != want)
          return std::unexpected(malformed("operation targets an element of another object"));
      }
    }
    for (auto& p : op.pred) {
      if (in_change(p)) {
        if (p.counter - first >= i)
          return std::unexpected(malformed("operation has an unknown predecessor"));
      } else if (s.find_op(p.counter, amap[p.actor]) == kNone) {
        return std::unexpected(malformed("operation has an unknown predecessor"));
      }
    }
  }

  // Apply.
  std::vector<std::uint32_t> preds;
  for (std::uint64_t i = 0; i < n; ++i) {
    const ChangeOp& co = c.ops[i];
    Op op;
    op.counter = first + i;
    op.actor = author;
    op.obj = co.obj.counter == 0 ? 0 : s.ops[s.find_op(co.obj.counter, amap[co.obj.actor])].child;
    if (co.key_is_string)
      op.key = s.intern_name(co.key_string);
    else
      op.key = co.key_elem.counter == 0 ? kHead
                                        : s.find_op(co.key_elem.counter, amap[co.key_elem.actor]);
    op.action = static_cast<std::uint8_t>(co.action);
    op.insert = co.insert;
    op.expand = co.expand;
    if (co.mark_name) op.mark_name = s.intern_name(*co.mark_name);
    op.value = s.store_value(co.value);
    preds.clear();
    for (auto& p : co.pred) preds.push_back(s.find_op(p.counter, amap[p.actor]));
    auto idx = static_cast<std::uint32_t>(s.ops.size());
    s.ops.push_back(op);
    s.index_op(idx);
    s.link_op(idx, preds);
  }
  if (n > 0) s.max_op = std::max(s.max_op, first + n - 1);

  ChangeRecord rec;
  rec.hash = hash;
  rec.actor = author;
  rec.seq = c.seq;
  rec.start_op = c.start_op;
  rec.max_op = c.start_op + n - 1;
  rec.time = c.time;
  rec.raw = static_cast<std::uint32_t>(s.raw_changes.size());
  s.raw_changes.push_back(std::move(raw));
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
  auto idx = s.add_change(rec, deps, c.message, c.extra);
  s.heads.push_back(idx);
  s.change_index.insert(idx);
  return {};
}

namespace {

// Number of change chunks at the front of `bytes`, from their headers alone (no checksums):
// used to size tables once instead of growing them chunk by chunk.
std::size_t count_change_chunks(std::string_view bytes) {
  std::size_t n = 0;
  while (bytes.size() > 9 && std::memcmp(bytes.data(), kMagic, 4) == 0) {
    Reader r(bytes.substr(8));
    std::uint8_t type = r.byte();
    std::uint64_t len = r.uleb();
    if (!r.ok() || len > r.remaining()) break;
    if (type == 1 || type == 2) ++n;
    bytes.remove_prefix(bytes.size() - r.remaining() + len);
  }
  return n;
}

}  // namespace

void Document::Impl::reserve_changes(std::size_t n) {
  if (n <= 16) return;
  reserve_large(s.changes, s.changes.size() + n);
  reserve_large(s.ops, s.ops.size() + n);
  s.raw_changes.reserve(s.raw_changes.size() + n);
  s.change_index.reserve(s.changes.size() + n);
}

Status Document::Impl::load_chunks(std::string_view bytes, std::size_t* applied) {
  std::size_t before = s.changes.size();
  reserve_changes(count_change_chunks(bytes));
  while (!bytes.empty()) {
    auto chunk = parse_chunk(bytes);
    if (!chunk) return std::unexpected(chunk.error());
    bytes.remove_prefix(chunk->whole.size());
    switch (chunk->type) {
      case ChunkType::Document: {
        if (auto st = load_document_chunk(chunk->body, chunk->hash); !st) return st;
        break;
      }
      case ChunkType::Change: {
        auto c = decode_change_body(chunk->body);
        if (!c) return std::unexpected(c.error());
        Bytes raw(chunk->whole.begin(), chunk->whole.end());
        if (auto st = apply_stored(chunk->hash, std::move(raw), std::move(*c)); !st) return st;
        break;
      }
      case ChunkType::CompressedChange: {
        auto inflated =
            inflate_raw(chunk->body, std::max<std::size_t>(chunk->body.size() * 1024, 1 << 20));
        if (!inflated) return std::unexpected(inflated.error());
        ChangeHash h;
        Bytes raw = make_chunk(ChunkType::Change, as_view(*inflated), &h);
        // The checksum normally covers the change it holds; one over the compressed bytes is
        // accepted too.
        if (std::memcmp(h.data(), chunk->whole.data() + 4, 4) != 0 &&
            std::memcmp(chunk->hash.data(), chunk->whole.data() + 4, 4) != 0) {
          return std::unexpected(
              Error{ErrorCode::BadChecksum, "chunk checksum does not match its contents"});
        }
        auto c = decode_change_body(as_view(*inflated));
        if (!c) return std::unexpected(c.error());
        if (auto st = apply_stored(h, std::move(raw), std::move(*c)); !st) return st;
        break;
      }
    }
  }
  if (applied) *applied = s.changes.size() - before;
  return {};
}

}  // namespace automerge
