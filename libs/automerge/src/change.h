// A change in its portable form (actor indices local to the change) and its chunk codec.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "automerge/automerge.h"
#include "columns.h"

namespace automerge::detail {

enum Action : std::uint8_t {
  kMakeMap = 0,
  kSet = 1,
  kMakeList = 2,
  kDel = 3,
  kMakeText = 4,
  kInc = 5,
  kMakeTable = 6,
  kMark = 7,
};

// Column specifications (id << 4 | type).
enum ColumnSpec : std::uint32_t {
  kColObjActor = 1,
  kColObjCounter = 2,
  kColKeyActor = 17,
  kColKeyCounter = 19,
  kColKeyString = 21,
  kColIdActor = 33,
  kColIdCounter = 35,
  kColInsert = 52,
  kColAction = 66,
  kColValueMeta = 86,
  kColValue = 87,
  kColPredGroup = 112,
  kColPredActor = 113,
  kColPredCounter = 115,
  kColSuccGroup = 128,
  kColSuccActor = 129,
  kColSuccCounter = 131,
  kColExpand = 148,
  kColMarkName = 165,
};
inline constexpr std::uint32_t kDeflateBit = 8;

// The largest op counter a change may create or name (other implementations hold 32 bits).
inline constexpr std::uint64_t kMaxOpCounter = 0xFFFF'FFFFull;

struct OpRef {
  std::uint64_t counter = 0;  // 0 means the root object / the head of a sequence
  std::uint32_t actor = 0;    // index into the enclosing actor table
  friend bool operator==(const OpRef&, const OpRef&) = default;
};

struct ChangeOp {
  OpRef obj;
  bool key_is_string = false;
  std::string key_string;
  OpRef key_elem;
  std::uint64_t action = kSet;
  bool insert = false;
  bool expand = false;
  std::optional<std::string> mark_name;
  // The key string and mark name as views into the change's bytes (from ChangeOpReader): they
  // stay valid while the next ops are read into the same ChangeOp.
  std::string_view key_view;
  std::string_view mark_view;
  ScalarValue value;
  std::uint64_t value_meta = 0;  // the value's metadata word as read
  // From a reader with lazy strings: a string value stays in the change's bytes and `value`
  // is left as it was.
  bool value_is_text = false;
  std::string_view text_value;
  std::vector<OpRef> pred;
};

struct StoredChange {
  std::vector<ChangeHash> deps;
  std::vector<std::string> actors;  // [author, other actors...]
  std::uint64_t seq = 0;
  std::uint64_t start_op = 0;
  std::int64_t time = 0;
  std::optional<std::string> message;
  std::vector<ChangeOp> ops;
  std::string extra;
};

// Value metadata codes.
enum ValueType : std::uint8_t {
  kValNull = 0,
  kValFalse = 1,
  kValTrue = 2,
  kValUint = 3,
  kValInt = 4,
  kValF64 = 5,
  kValStr = 6,
  kValBytes = 7,
  kValCounter = 8,
  kValTimestamp = 9,
};

class Writer;
class Reader;
// Appends the raw bytes of `v` to `raw` and returns its metadata word.
std::uint64_t encode_value(const ScalarValue& v, Writer& raw);
// Decodes a value from its metadata word and raw bytes.
Result<ScalarValue> decode_value(std::uint64_t meta, Reader& raw);

// The fields at the front of a change chunk body, read without decoding its ops: enough to
// order a batch of changes by their dependencies.
struct ChangeHeader {
  std::string_view deps;  // 32 bytes per dependency
  std::string_view actor;
  std::uint64_t seq = 0;
  std::uint64_t start_op = 0;
  std::size_t end = 0;  // offset in the body where the fields after `start_op` begin

  std::size_t dep_count() const { return deps.size() / 32; }
  ChangeHash dep(std::size_t i) const {
    return ChangeHash(std::span<const std::uint8_t, 32>(
        reinterpret_cast<const std::uint8_t*>(deps.data()) + 32 * i, 32));
  }
};
Result<ChangeHeader> read_change_header(std::string_view body);

// The dependencies at the front of a change body that read_change_header accepted: all that
// ordering a batch needs, read without the rest of the header.
struct ChangeDeps {
  std::string_view bytes;  // 32 per dependency

  std::size_t count() const { return bytes.size() / 32; }
  ChangeHash dep(std::size_t i) const {
    return ChangeHash(std::span<const std::uint8_t, 32>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()) + 32 * i, 32));
  }
};
ChangeDeps change_deps(std::string_view body);

// The op columns a change is decoded from, by id; other columns are skipped (they live on in
// the raw bytes).
struct ChangeColumnSet {
  // The slot of each known column id, -1 for the others: a lookup, as every change's layout
  // is read through it.
  static constexpr auto kSlots = [] {
    std::array<std::int8_t, kColMarkName + 1> slots{};
    slots.fill(-1);
    const ColumnSpec known[] = {kColObjActor,  kColObjCounter, kColKeyActor,  kColKeyCounter,
                                kColKeyString, kColInsert,     kColAction,    kColValueMeta,
                                kColValue,     kColPredGroup,  kColPredActor, kColPredCounter,
                                kColExpand,    kColMarkName};
    for (std::size_t i = 0; i < std::size(known); ++i)
      slots[known[i]] = static_cast<std::int8_t>(i);
    return slots;
  }();
  static constexpr std::size_t kCount = 14;
  static int slot(std::uint64_t spec) { return spec < kSlots.size() ? kSlots[spec] : -1; }
};

// Reads a change's ops one at a time from its columns, reusing one op's storage: checking and
// applying a change of millions of ops costs no memory per op beyond the document's own.
class ChangeOpReader {
 public:
  // Reads the fields of `body` before its ops into `c` (all but `c.ops`) and stands before the
  // first op. `body` must outlive the reader.
  Status open(std::string_view body, StoredChange& c);
  // Reads the next op into `op`; false at the end of the ops or on an error (see `finish`).
  bool next(ChangeOp& op);
  // After `next` returned false: the error met, or that the columns disagree in length.
  Status finish();
  // Starts over at the first op.
  void rewind();
  std::size_t count() const { return count_; }
  // The change body the reader was opened on, and its raw value column.
  std::string_view body() const { return body_; }
  // The body from its column layout on: the columns and the extra bytes after them.
  std::string_view columns_on() const { return body_.substr(columns_at_); }
  std::string_view value_column() const { return column(kColValue); }
  // Hands string values over as views into the body (see ChangeOp::text_value): most ops of
  // a text carry one, and building a ScalarValue for each costs more than the rest.
  void lazy_strings(bool on) { lazy_strings_ = on; }
  // The ops of the document the change applies to, which its ops may name as predecessors
  // (until the next `open`; without it, the bound is the change's size).
  void document_ops(std::uint64_t n) { document_ops_ = n; }

 private:
  void start();
  bool fail(ErrorCode code, std::string message);
  // Resizes a change's actor list keeping the strings' storage: actor ids are longer than a
  // string holds inline, and most changes of a batch name as many actors as the one before.
  void set_actor_count(std::vector<std::string>& actors, std::size_t n);

  // Reads the column layout at `r` and takes the columns' data that follows it.
  Status read_columns(Reader& r);

  // Where each known column lies in the data after the layout (an absent one is empty).
  struct ColumnPlace {
    std::uint64_t offset = 0, size = 0;
  };
  // The layout read last, as bytes, with what it gave: most changes of a batch have the same
  // columns with the same lengths as the one before, and their layout is then taken as it is.
  struct LayoutCache {
    static constexpr std::size_t kMaxBytes = 64;
    std::uint8_t bytes[kMaxBytes];
    std::size_t size = 0;  // 0: none
    std::uint64_t total = 0;
    ColumnPlace places[ChangeColumnSet::kCount];
  };

  // A known column's data (empty when absent).
  std::string_view column(std::uint32_t spec) const {
    const ColumnPlace& p = layout_.places[ChangeColumnSet::slot(spec)];
    return {data_ + p.offset, static_cast<std::size_t>(p.size)};
  }

  LayoutCache layout_;
  const char* data_ = nullptr;  // the columns' data, laid out as layout_ says
  std::string_view body_;
  std::size_t columns_at_ = 0;
  std::size_t max_ops_ = 0;
  std::uint64_t document_ops_ = 0;
  std::uint64_t preds_ = 0;  // predecessors named by the ops read so far
  std::uint32_t nactors_ = 0;
  std::uint64_t start_op_ = 0;
  std::size_t count_ = 0;
  std::optional<Error> error_;
  bool lazy_strings_ = false;
  RleDecoder<std::uint64_t> obj_actor_, obj_ctr_, key_actor_, action_, val_meta_, pred_group_,
      pred_actor_;
  DeltaDecoder key_ctr_, pred_ctr_;
  RleDecoder<std::string_view> key_str_, mark_name_;
  BoolDecoder insert_, expand_;
  Reader raw_;
  std::vector<std::string> spare_actors_;
};

// Writes the fields of a change body that come before its other actors, in their order.
void write_change_header(Writer& w, std::span<const ChangeHash> deps, std::string_view actor,
                         std::uint64_t seq, std::uint64_t start_op, std::int64_t time,
                         std::string_view message);
// Encodes the chunk body (without header) of a change.
Bytes encode_change_body(const StoredChange& c);
// Decodes a change chunk body.
Result<StoredChange> decode_change_body(std::string_view body);
// Decodes into `out`, reusing its storage (for decoding many changes in a row).
Status decode_change_body(std::string_view body, StoredChange& out);
// Decodes a change chunk body without keeping its ops: whether it is well formed and in the
// canonical form (see CanonicalChangeCheck).
Status check_change_body(std::string_view body);

}  // namespace automerge::detail
