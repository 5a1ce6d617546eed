#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <automerge/automerge.h>

#include "quen/agent/replicas/apply_locally.h"
#include "quen/base/error.h"
#include "quen/qdoc/kept_reading.h"

namespace quen::agent {

// The primary document as the agent read it: everything materialize gives, every region block
// with its text but without marks (nothing the agent does looks at them), the text object of
// each of those blocks, and the texts outside the regions.
struct PrimaryView : qdoc::model::KeptReading {};

// Reading a large document is most of what answering an instruction costs, and the watch loop,
// the catalogue, the recipes and the authorship comparison all need it. One reading serves them
// all for as long as the document stays as it was read, and when it changes only what the
// change touched is read again: the reading turns on the document's change reports and is the
// only one to take them. A reading is shared: whoever holds one keeps it valid after a newer
// one replaces it here.
class PrimaryReading {
 public:
  // The reading of `doc` as it is now: the kept one when the document's heads are those it was
  // read at and no transaction is open; the kept one brought up to date from the document's
  // change report when the report covers everything since; otherwise a new one. Kept when no
  // transaction is open. Fails when the document carries no word-processor schema.
  Result<std::shared_ptr<const PrimaryView>> of(automerge::Document& doc);

  // The kept reading when it is still the document as it is now, else none.
  std::shared_ptr<const PrimaryView> current(const automerge::Document& doc) const;

  // How the last reading that changed anything was made; for tests and measurements.
  enum class Last { Kept, Followed, ReadWhole };
  Last last() const { return last_; }
  // How many times the document was read whole: a reader that keeps something of the document
  // as a whole (its history) starts afresh when this moves, since the document may have been
  // replaced by one loaded whole.
  std::uint64_t whole_reads() const { return whole_reads_; }

  // What changed in the Body of the kept reading since a reader's last take: the blocks read
  // again piece by piece, or everything when it was read whole (or when so much changed between
  // two takes that listing it would cost more than looking at every block). Each reader keeps
  // its own per-block findings current from them: the watch loop the paragraphs addressed to the
  // agent, the catalogue the blocks the word processor's registry shows.
  struct BodyChanges {
    bool whole = true;
    std::vector<std::string> blocks;  // may name a block more than once
  };
  enum class BodyReader : std::size_t { Addressed, Surveyed };
  BodyChanges take_body_changes(BodyReader reader) {
    return std::exchange(body_changes_[static_cast<std::size_t>(reader)], BodyChanges{false, {}});
  }

 private:
  void note_body_changes(const std::vector<std::string>& touched);

  std::vector<automerge::ChangeHash> heads_;
  std::shared_ptr<PrimaryView> kept_;
  Last last_ = Last::ReadWhole;
  std::uint64_t whole_reads_ = 0;
  std::array<BodyChanges, 2> body_changes_;
};

// The texts of `doc` before an action, for the authorship comparison, all lent from `reading`,
// which must be the document as it is now and stay alive while the snapshot is used.
replicas::TextSnapshot texts_before(const PrimaryView& reading, const automerge::Document& doc);

// How apply_locally should take the texts before an action on `doc`: lent from the reading,
// brought up to the document as it is now; read (an empty function) while a transaction is
// open or when the document cannot be read as a word-processor document.
replicas::SnapshotTexts lend_texts(PrimaryReading& reading, automerge::Document& doc);

}  // namespace quen::agent
