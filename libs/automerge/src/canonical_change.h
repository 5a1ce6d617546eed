// Whether a peer's change is in the form this library writes it. A document is saved as its
// op table, and every change is rebuilt from that table when the document loads again; a
// change whose bytes differ from the rebuilt ones would come back with another hash, and the
// saved document would no longer load. Such a change is refused when it arrives instead.
//
// The rebuilt form sorts dependencies, lists exactly the other actors its ops name (sorted by
// their bytes), sorts each op's predecessors, keeps a mark name only on a mark op, and writes
// every column in its canonical run-length form. The check mirrors that while the ops are
// read for validation, and compares the result with the change's bytes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "change.h"
#include "change_columns.h"
#include "leb.h"

namespace automerge::detail {

class CanonicalChangeCheck {
 public:
  // Starts on a change whose fields (all but the ops) are in `c` and whose raw value column is
  // `values`.
  void begin(const StoredChange& c, std::string_view values);
  // Adds the next op of the change, as read by a ChangeOpReader on the change's bytes.
  void add(const ChangeOp& op);
  // After the last op: whether the change's body is exactly the rebuilt form, given the body
  // from its column layout on (`columns_on`, see ChangeOpReader). The fields before the
  // columns read back as they are written (numbers in their shortest form only), but for the
  // order of the dependencies and the list of other actors, which this checks.
  bool matches(std::string_view columns_on);

 private:
  void note_actor(std::uint64_t local);

  const StoredChange* change_ = nullptr;
  std::string_view values_;
  ChangeColumnsEncoder columns_;
  Writer out_;
  // Whether some op names the change's actor at local index `i`.
  bool named(std::size_t i) const {
    return i < 64 ? (named_bits_ >> i & 1) != 0 : i < named_.size() && named_[i] != 0;
  }

  // Per local actor index, whether some op names it: the first 64 as bits, the others (in
  // changes naming that many actors) in a table.
  std::uint64_t named_bits_ = 0;
  std::vector<std::uint8_t> named_;
  std::size_t ops_ = 0;
  OpRef last_obj_;  // the object of the op added last
  std::vector<OpRef> preds_;
};

}  // namespace automerge::detail
