#pragma once

#include <memory>
#include <vector>

#include <automerge/automerge.h>

#include "quen/agent/replicas/apply_locally.h"
#include "quen/base/error.h"
#include "quen/qdoc/reading.h"
#include "quen/qdoc/types.h"

namespace quen::agent {

// The primary document as the agent read it: everything materialize gives, every region block
// with its text but without marks (nothing the agent does looks at them), and the text object
// of each of those blocks.
struct PrimaryView {
  qdoc::View view;
  qdoc::model::TextObjects texts;
};

// Reading a large document is most of what answering an instruction costs, and the watch loop,
// the catalogue, the recipes and the authorship comparison all need it. One reading serves them
// all for as long as the document stays as it was read. A reading is shared: whoever holds one
// keeps it valid after a newer one replaces it here.
class PrimaryReading {
 public:
  // The reading of `doc` as it is now: the kept one when the document's heads are those it was
  // read at and no transaction is open, otherwise a new one (kept when no transaction is open).
  // Fails when the document carries no word-processor schema.
  Result<std::shared_ptr<const PrimaryView>> of(const automerge::Document& doc);

  // The kept reading when it is still the document as it is now, else none.
  std::shared_ptr<const PrimaryView> current(const automerge::Document& doc) const;

 private:
  std::vector<automerge::ChangeHash> heads_;
  std::shared_ptr<const PrimaryView> kept_;
};

// The texts of `doc` before an action, for the authorship comparison: the region blocks' texts
// lent from `reading` (which must be the document as it is now), the others read.
replicas::TextSnapshot texts_before(const PrimaryView& reading, const automerge::Document& doc);

// How apply_locally should take the texts before an action on `doc`: lent from the kept reading
// while that is still the document as it is now, else read (an empty function).
replicas::SnapshotTexts lend_texts(const PrimaryReading& reading, const automerge::Document& doc);

}  // namespace quen::agent
