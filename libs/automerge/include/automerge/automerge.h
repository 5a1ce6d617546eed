// Public API of the standalone Automerge implementation: document model, history and the
// binary format read and written byte-compatibly with the reference library.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace automerge {

// ---------------------------------------------------------------------------------------------
// Errors are values.

enum class ErrorCode {
  BadMagic,          // input is not an Automerge chunk
  BadChecksum,       // chunk checksum does not match its contents
  Truncated,         // input ends inside a chunk, a column or a value
  UnknownChunkType,  // chunk type byte is not document, change or compressed change
  MalformedColumn,   // a column cannot be decoded or disagrees with its siblings
  MalformedChange,   // a change or document is internally inconsistent
  DependencyCycle,   // changes depend on each other in a cycle
  OversizedLength,   // a length or count is larger than the input could hold
  Compression,       // DEFLATE data is corrupt
  InvalidObject,     // object id does not name an object of a suitable type
  InvalidIndex,      // list/text position out of range
  InvalidArgument,   // any other bad argument from the caller
};

struct Error {
  ErrorCode code;
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------------------------
// Identities.

class ActorId {
 public:
  ActorId() = default;
  explicit ActorId(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  static ActorId random();  // 16 random bytes, as the reference generates
  static Result<ActorId> from_hex(std::string_view hex);
  std::string hex() const;
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
  }
  bool empty() const { return bytes_.empty(); }
  // Raw bytes kept in a std::string for small-buffer storage and cheap hashing.
  const std::string& raw() const { return bytes_; }
  static ActorId from_raw(std::string raw) {
    ActorId a;
    a.bytes_ = std::move(raw);
    return a;
  }
  // Bytes compare lexicographically as unsigned, which is the order the format sorts actors in.
  friend bool operator==(const ActorId&, const ActorId&) = default;
  friend std::strong_ordering operator<=>(const ActorId& a, const ActorId& b);

 private:
  std::string bytes_;
};

class ChangeHash {
 public:
  ChangeHash() : bytes_{} {}
  explicit ChangeHash(std::span<const std::uint8_t, 32> b);
  static Result<ChangeHash> from_hex(std::string_view hex);
  std::string hex() const;
  const std::uint8_t* data() const { return bytes_; }
  std::span<const std::uint8_t, 32> bytes() const {
    return std::span<const std::uint8_t, 32>(bytes_, 32);
  }
  friend bool operator==(const ChangeHash& a, const ChangeHash& b);
  friend std::strong_ordering operator<=>(const ChangeHash& a, const ChangeHash& b);

 private:
  std::uint8_t bytes_[32];
};

// An object id: the root map or the id of the operation that created the object.
class ObjId {
 public:
  ObjId() = default;  // the root
  ObjId(std::uint64_t counter, ActorId actor) : counter_(counter), actor_(std::move(actor)) {}
  static ObjId root() { return {}; }
  bool is_root() const { return counter_ == 0; }
  std::uint64_t counter() const { return counter_; }
  const ActorId& actor() const { return actor_; }
  // "_root" or "{counter}@{actorhex}", as the reference prints object ids.
  std::string to_string() const;
  static Result<ObjId> from_string(std::string_view text);
  friend bool operator==(const ObjId&, const ObjId&) = default;

 private:
  std::uint64_t counter_ = 0;
  ActorId actor_;
};

enum class ObjType : std::uint8_t { Map, List, Text };

// ---------------------------------------------------------------------------------------------
// Values.

struct Null {
  friend bool operator==(const Null&, const Null&) = default;
};
struct Counter {
  std::int64_t value = 0;
  friend bool operator==(const Counter&, const Counter&) = default;
};
struct Timestamp {
  std::int64_t millis = 0;  // milliseconds since the epoch
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};
// A value of a type code this library does not know; kept and written back unchanged.
struct UnknownValue {
  std::uint8_t type_code = 0;
  Bytes bytes;
  friend bool operator==(const UnknownValue&, const UnknownValue&) = default;
};

class ScalarValue {
 public:
  enum class Type : std::uint8_t {
    Null,
    Bool,
    Int,
    Uint,
    F64,
    Str,
    Bytes,
    Counter,
    Timestamp,
    Unknown
  };
  using Storage = std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string,
                               automerge::Bytes, Counter, Timestamp, UnknownValue>;

  ScalarValue() = default;
  ScalarValue(Null) {}
  ScalarValue(bool v) : v_(v) {}
  ScalarValue(std::int64_t v) : v_(v) {}
  ScalarValue(int v) : v_(std::int64_t{v}) {}
  ScalarValue(std::uint64_t v) : v_(v) {}
  ScalarValue(double v) : v_(v) {}
  ScalarValue(std::string v) : v_(std::move(v)) {}
  ScalarValue(std::string_view v) : v_(std::string(v)) {}
  ScalarValue(const char* v) : v_(std::string(v)) {}
  ScalarValue(automerge::Bytes v) : v_(std::move(v)) {}
  ScalarValue(Counter v) : v_(v) {}
  ScalarValue(Timestamp v) : v_(v) {}
  ScalarValue(UnknownValue v) : v_(std::move(v)) {}

  Type type() const { return static_cast<Type>(v_.index()); }
  const Storage& storage() const { return v_; }
  bool is_null() const { return type() == Type::Null; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&v_);
  }
  // Readable rendering for diagnostics (strings quoted, bytes as hex).
  std::string to_string() const;
  friend bool operator==(const ScalarValue&, const ScalarValue&) = default;

 private:
  Storage v_;
};

// A value read from a document: an object (its type and id) or a scalar.
struct Value {
  bool is_object = false;
  ObjType obj_type = ObjType::Map;
  ObjId obj_id;
  ScalarValue scalar;

  static Value object(ObjType type, ObjId id) { return Value{true, type, std::move(id), {}}; }
  static Value of(ScalarValue v) { return Value{false, ObjType::Map, {}, std::move(v)}; }
  friend bool operator==(const Value&, const Value&) = default;
};

// One of the values kept for a key or list element, with the id of the op that wrote it
// ("{counter}@{actorhex}").
struct ValueWithId {
  Value value;
  std::string op_id;
};

// A map key or a list index.
using Prop = std::variant<std::string, std::size_t>;

// Whether a mark grows when text is inserted at its start and/or end.
enum class Expand : std::uint8_t { Before, After, Both, None };

// A mark over [start, end) in Unicode scalar values.
struct Mark {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string name;
  ScalarValue value;
  friend bool operator==(const Mark&, const Mark&) = default;
};

// ---------------------------------------------------------------------------------------------
// History.

struct ChangeInfo {
  ChangeHash hash;
  ActorId actor;
  std::uint64_t seq = 0;
  std::uint64_t start_op = 0;
  std::size_t op_count = 0;
  std::vector<ChangeHash> deps;  // sorted
  std::int64_t time = 0;         // whole seconds since the epoch, 0 when not given
  std::optional<std::string> message;
};

// ---------------------------------------------------------------------------------------------
// What changed: the objects that applied changes or local commits touched, so a reader can
// re-read only those.

// Visible elements (list items, text characters) [start, start + length) in the document as it
// is when the report is taken. An element that was deleted gives an empty range where it stood.
struct ChangedRange {
  std::size_t start = 0;
  std::size_t length = 0;
  friend bool operator==(const ChangedRange&, const ChangedRange&) = default;
};

struct ObjectChanges {
  ObjId obj;
  ObjType type = ObjType::Map;
  std::vector<std::string> keys;     // maps: keys whose values or conflicts changed, sorted
  std::vector<ChangedRange> ranges;  // lists and text: in order, neither overlapping nor touching
  bool marks = false;                // text: marks were added or removed somewhere in it
};

struct ChangeReport {
  // The whole document changed at once (a document chunk loaded into an empty document):
  // every object counts as changed and `objects` is empty.
  bool whole_document = false;
  std::vector<ObjectChanges> objects;  // ordered by object id (the root first)
  bool empty() const { return !whole_document && objects.empty(); }
};

struct CommitOptions {
  std::optional<std::string> message;
  std::optional<std::int64_t> time;  // seconds since the epoch; when absent, the current time
};

// The most operations one change may hold. Every replica that receives a change holds all of
// its ops at once, so its size bounds what one change can cost a peer: changes beyond it are
// refused when applied, and a transaction refuses edits that would take it beyond it (commit
// and go on). About 8.4 million: a paste of 8 MiB of text in one change.
inline constexpr std::size_t kMaxOpsPerChange = std::size_t{1} << 23;

// ---------------------------------------------------------------------------------------------
// The document.

class Document {
 public:
  Document();  // random actor
  explicit Document(ActorId actor);
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  // Loads any concatenation of document chunks, change chunks and compressed change chunks.
  static Result<Document> load(std::span<const std::uint8_t> bytes);
  static Result<Document> load(std::span<const std::uint8_t> bytes, ActorId actor);

  const ActorId& actor() const;
  void set_actor(ActorId actor);

  // --- mutations (open an implicit transaction) ---
  // Each refuses (InvalidArgument) an edit that would take the transaction beyond
  // kMaxOpsPerChange operations.
  Status put(const ObjId& obj, const Prop& prop, ScalarValue value);
  Result<ObjId> put_object(const ObjId& obj, const Prop& prop, ObjType type);
  Status insert(const ObjId& list, std::size_t index, ScalarValue value);
  Result<ObjId> insert_object(const ObjId& list, std::size_t index, ObjType type);
  Status erase(const ObjId& obj, const Prop& prop);  // delete a key or a list element
  Status increment(const ObjId& obj, const Prop& prop, std::int64_t by);
  Status splice(const ObjId& list, std::size_t pos, std::size_t del,
                std::span<const ScalarValue> values);
  // Positions and counts in Unicode scalar values; text in UTF-8.
  Status splice_text(const ObjId& obj, std::size_t pos, std::size_t del, std::string_view text);
  Status mark(const ObjId& obj, const Mark& mark, Expand expand);
  Status unmark(const ObjId& obj, std::string_view name, std::size_t start, std::size_t end,
                Expand expand);

  // Commits the open transaction; no hash when nothing was pending.
  std::optional<ChangeHash> commit(const CommitOptions& options = {});
  // Drops the open transaction; returns the number of operations dropped.
  std::size_t rollback();
  std::size_t pending_ops() const;
  // Text objects the open transaction touched, and those the last commit touched.
  std::vector<ObjId> text_objects_changed() const;
  std::vector<ObjId> last_commit_text_objects_changed() const;

  // --- reading (sees the open transaction) ---
  std::optional<Value> get(const ObjId& obj, const Prop& prop) const;
  std::vector<ValueWithId> get_all(const ObjId& obj, const Prop& prop) const;  // winner first
  std::vector<std::string> keys(const ObjId& obj) const;                       // sorted
  // A map's keys (sorted) with their winning values, in one pass: keys() and get() together.
  std::vector<std::pair<std::string, Value>> map_entries(const ObjId& obj) const;
  std::size_t length(const ObjId& obj) const;  // keys of a map, elements of a list, chars of text
  std::vector<Value> list_items(const ObjId& list) const;
  std::string text(const ObjId& obj) const;
  std::vector<Mark> marks(const ObjId& obj) const;
  std::optional<ObjType> object_type(const ObjId& obj) const;

  // --- history ---
  std::vector<ChangeHash> heads() const;    // sorted
  std::vector<ChangeInfo> changes() const;  // causal order
  std::vector<ChangeInfo> changes_since(std::span<const ChangeHash> heads) const;
  std::optional<ChangeInfo> change_by_hash(const ChangeHash& hash) const;
  bool has_change(const ChangeHash& hash) const;
  // The change chunk bytes of a change, as hashed.
  std::optional<Bytes> change_bytes(const ChangeHash& hash) const;
  // Change chunks of every change not reachable from `heads`, causal order.
  std::vector<Bytes> change_chunks_since(std::span<const ChangeHash> heads) const;
  // Hashes of dependencies that queued changes are waiting for.
  std::vector<ChangeHash> missing_deps() const;
  std::size_t queued_changes() const;

  // --- change reports ---
  // While on, every op that applied changes (apply_changes, load_incremental, merge) and
  // committed local transactions add is noted; take_changes() reports what the noted ops
  // touched, with list and text positions as they are now, and starts afresh. Off by default;
  // turning it off drops what was noted.
  void report_changes(bool on);
  ChangeReport take_changes();

  // --- storage ---
  Bytes save();              // commits any open transaction first
  Bytes save_incremental();  // change chunks since the last save or incremental save
  // Applies any concatenation of chunks; returns the number of changes applied.
  Result<std::size_t> load_incremental(std::span<const std::uint8_t> bytes);
  Status apply_changes(std::span<const std::uint8_t> chunks);
  Status apply_changes(std::span<const Bytes> chunks);
  Status merge(Document& other);  // commits both open transactions first
  Document fork(std::optional<ActorId> actor = std::nullopt);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace automerge

template <>
struct std::hash<automerge::ActorId> {
  std::size_t operator()(const automerge::ActorId& a) const noexcept {
    return std::hash<std::string>{}(a.raw());
  }
};
template <>
struct std::hash<automerge::ObjId> {
  std::size_t operator()(const automerge::ObjId& o) const noexcept {
    return std::hash<std::string>{}(o.actor().raw()) * 31 + std::hash<std::uint64_t>{}(o.counter());
  }
};
template <>
struct std::hash<automerge::ChangeHash> {
  std::size_t operator()(const automerge::ChangeHash& h) const noexcept {
    std::size_t v;
    __builtin_memcpy(&v, h.data(), sizeof v);
    return v;
  }
};
