#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include <automerge/automerge.h>

#include "quen/agent/replicas/apply_locally.h"
#include "quen/agent/replicas/change_reports.h"

namespace quen::agent::replicas {

// Every text object of a replica with its contents, kept current from the document's change
// reports, so that the state before an action is at hand without reading every text of a large
// chat or library again.
class KeptTexts {
 public:
  // The snapshot of `doc` as it is now, lent from the kept texts: those brought up to date from
  // the change report when it covers everything since they were read, otherwise read afresh.
  // While a transaction is open, none: the caller reads the texts itself.
  // This takes the document's change reports itself: for a document nobody else follows.
  SnapshotTexts lend(automerge::Document& doc);
  // The same, taking the reports where the document's other readers take theirs.
  SnapshotTexts lend(automerge::Document& doc, ChangeReports& reports);

  // Whether the last lend read every text afresh; for tests and measurements.
  bool read_whole() const { return read_whole_; }

 private:
  SnapshotTexts lend_following(automerge::Document& doc, const automerge::ChangeReport& report,
                               bool follow, std::vector<automerge::ChangeHash> heads);

  using Texts = std::unordered_map<automerge::ObjId, std::string>;
  std::vector<automerge::ChangeHash> heads_;
  std::shared_ptr<Texts> texts_;
  bool read_whole_ = false;
};

}  // namespace quen::agent::replicas
