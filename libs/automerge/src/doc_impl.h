// Private state behind automerge::Document.
#pragma once

#include <unordered_set>

#include "automerge/automerge.h"
#include "batch_inputs.h"
#include "canonical_change.h"
#include "op_set.h"

namespace automerge {

namespace detail {
// Bounds of the changes that wait for their dependencies: changes whose dependencies never come
// must not grow a document without end. Large enough for a long history delivered newest first.
inline constexpr std::size_t kMaxQueuedChanges = std::size_t{1} << 17;
inline constexpr std::size_t kMaxQueuedBytes = std::size_t{128} << 20;
}  // namespace detail

struct Document::Impl {
  detail::OpSet s;
  ActorId actor;

  // open transaction
  bool txn_open = false;
  std::uint32_t txn_first_op = 0;
  std::uint32_t txn_first_del = 0;      // the first delete record of the transaction
  std::uint64_t txn_first_counter = 0;  // the counter of its first op
  std::size_t txn_first_succ = 0;
  std::size_t txn_first_pred = 0;
  std::size_t txn_first_object = 0;
  detail::OpSet::ValueMark txn_first_values;
  // Text objects touched, in first-touch order (each marked noted_in_txn while listed).
  std::vector<std::uint32_t> txn_text;
  std::vector<std::uint32_t> last_commit_text;  // text objects the last commit touched

  std::size_t incremental_from = 0;
  // Hashes of the queued changes, for batches that only add to the queue; valid while its size
  // is the queue's.
  std::unordered_set<ChangeHash> queued_hashes;
  std::size_t queued_bytes_total = 0;  // of the queued chunks, valid under the same condition
  // No queued change is ready: false after a batch stopped by an error, which may leave
  // changes whose dependencies arrived before it stopped.
  bool queue_settled = true;

  // References of the change being applied, resolved while validating (storage kept between
  // changes).
  struct ApplyScratch {
    struct Kind {
      std::uint8_t action;
      bool insert;
    };
    std::vector<std::uint32_t> actors, objs, preds, pred_begin, where;
    std::vector<Kind> kinds;
    detail::ChangeOp op;
    detail::CanonicalChangeCheck canonical;
    // The op that made the object the last change targeted: changes in a row mostly edit one
    // object, which a search of its maker's ops would find again each time. Checked against
    // the op's id before use, so it needs no clearing when ops go.
    std::uint32_t last_obj_op = detail::kNone;
    std::uint32_t last_obj = detail::kNone;  // the object last_obj_op made
  } apply_scratch;

  // DEFLATE streams of a loaded document, reused when a column saves to the same bytes:
  // other compressors produce other (equally valid) streams, and re-saving an unchanged
  // document should give back the bytes it came from. A column's plain bytes are known by
  // their length and SHA-256 digest only: keeping them would hold the document's columns
  // uncompressed for as long as it lives.
  struct DeflateMemo {
    int section;  // 0: change columns, 1: op columns
    std::uint32_t spec;
    std::size_t plain_size;
    ChangeHash plain_digest;
    Bytes compressed;
  };
  std::vector<DeflateMemo> deflate_memo;  // first change not yet in a save or incremental save

  std::size_t txn_ops() const {
    return txn_open ? s.ops.size() - txn_first_op + (s.dels.size() - txn_first_del) : 0;
  }
  // Whether op index `i` (an op or a delete record) was made by the open transaction.
  bool in_txn(std::uint32_t i) const {
    return detail::OpSet::is_del(i) ? detail::OpSet::record_of(i) >= txn_first_del
                                    : i >= txn_first_op;
  }
  // Whether `n` more ops fit the open transaction (see kMaxOpsPerChange).
  Status room_for(std::size_t n) const {
    // Op counters are 32 bits wide everywhere (peers refuse larger ones).
    if (n > detail::kMaxOpCounter - s.max_op ||
        n > detail::kMaxTableOps - std::max(s.ops.size(), s.dels.size()))
      return std::unexpected(
          Error{ErrorCode::InvalidArgument, "the document has run out of operation counters"});
    if (n <= kMaxOpsPerChange - txn_ops()) return {};
    return std::unexpected(
        Error{ErrorCode::InvalidArgument, "the change would hold more than " +
                                              std::to_string(kMaxOpsPerChange) +
                                              " operations; commit what is pending first"});
  }
  std::uint32_t actor_index() { return s.intern_actor(actor.raw()); }

  // Adds a local op inside the open transaction; returns its index.
  std::uint32_t add_local_op(std::uint32_t obj, std::uint32_t key, std::uint8_t action, bool insert,
                             const ScalarValue& value, std::span<const std::uint32_t> preds,
                             bool expand = false, std::uint32_t mark_name = detail::kNone);
  std::vector<std::uint32_t> visible_ops(std::uint32_t first) const;
  void open_txn();
  void note_txn_text(std::uint32_t obj);  // records a text object the transaction touched
  void forget_txn_text();                 // empties txn_text
  // Inserts the characters of `text` (valid UTF-8, not empty) after element `ref` (kHead for
  // the start) as one run; returns the last one's op.
  std::uint32_t insert_text_run(std::uint32_t obj, std::uint32_t ref, std::string_view text);

  std::optional<ChangeHash> commit(const CommitOptions& options);
  std::size_t rollback();

  // The change chunk of a change, encoded from the op table (the bytes it arrived in, since
  // only changes in canonical form apply).
  Bytes change_raw(std::uint32_t change) const;
  ChangeInfo info(std::uint32_t change) const;

  // Applies a change whose dependencies are all present, validating it before any mutation.
  // `change` holds the fields before the ops, which `ops` reads (opened on the same change).
  // `canonical_known`: the change passed the canonical-form check already (every queued change
  // did, when it joined the queue).
  Status apply_ready(const ChangeHash& hash, detail::StoredChange& change,
                     detail::ChangeOpReader& ops, bool canonical_known = false);
  // Sizes the tables for about `n` more changes (one op each at least) at once.
  void reserve_changes(std::size_t n);
  // Applies every chunk of every input as one batch (see apply_batch.cc for the order).
  // A change chunk cannot tell an empty message from none; `empty_messages` lists the changes
  // whose message is "" (as kept by the document they come from).
  Status load_chunks(detail::BatchInputs inputs, std::size_t* applied,
                     std::span<const ChangeHash> empty_messages = {});
  Status load_chunks(std::string_view bytes, std::size_t* applied,
                     std::span<const ChangeHash> empty_messages = {}) {
    return load_chunks(std::span<const std::string_view>(&bytes, 1), applied, empty_messages);
  }
  // Loads a document chunk into this document, which must be empty.
  // `inflate_budget`: what the chunk's compressed columns may still inflate to, shared with
  // the rest of a load; the chunk's own budget when none.
  Status load_document_chunk(std::string_view body, std::size_t* inflate_budget = nullptr);
  Bytes save_document();
};

}  // namespace automerge
