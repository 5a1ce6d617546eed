/*
 * Keeps blobs addressed by their content hash in one store shared by the whole process, and reads
 * blobs out of a document's blobs map. `put` hashes the bytes, stores them under that hash while
 * holding the store's mutex, and returns the hash. `get` looks a hash up in that store and returns
 * a copy. `get_from_document` never touches the store and reads only the document.
 */
#include "quen/qdoc/blobstore.h"

#include <map>
#include <mutex>

#include "layout.h"
#include "quen/base/content_hash.h"

namespace quen::qdoc::blobstore {
namespace {

// One instance per process; the mutex guards every read and write of `blobs`.
struct LocalStore {
  std::mutex mutex;
  // `std::less<>` lets `find` take the `string_view` hash without building a `std::string`.
  std::map<std::string, Bytes, std::less<>> blobs;
};

LocalStore& local() {
  // A function-local static is built once, on first use, even when several threads call this at
  // once.
  static LocalStore store;
  return store;
}

}  // namespace

std::string content_hash(std::span<const std::uint8_t> bytes) { return hash_bytes(bytes); }

std::string put(std::span<const std::uint8_t> bytes) {
  std::string hash = content_hash(bytes);
  auto& store = local();
  std::lock_guard lock(store.mutex);
  // `try_emplace` does nothing when the hash is already stored, so putting the same bytes twice
  // keeps the first copy and copies nothing.
  store.blobs.try_emplace(hash, bytes.begin(), bytes.end());
  return hash;
}

std::optional<Bytes> get(std::string_view hash) {
  auto& store = local();
  std::lock_guard lock(store.mutex);
  auto it = store.blobs.find(hash);
  if (it == store.blobs.end()) return std::nullopt;
  // Copies the bytes out while the lock is held, so the caller's copy is unaffected by later puts.
  return it->second;
}

std::optional<Bytes> get_from_document(const automerge::Document& doc, std::string_view hash) {
  auto blobs =
      layout::child(doc, automerge::ObjId::root(), layout::kBlobs, automerge::ObjType::Map);
  if (!blobs) return std::nullopt;
  auto value = layout::scalar(doc, *blobs, layout::key(hash));
  if (!value) return std::nullopt;
  // An entry that holds anything other than bytes reads as none.
  if (auto bytes = value->get_if<automerge::Bytes>()) return *bytes;
  return std::nullopt;
}

}  // namespace quen::qdoc::blobstore
