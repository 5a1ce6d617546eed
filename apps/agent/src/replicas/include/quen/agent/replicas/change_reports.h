#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

namespace quen::agent::replicas {

// What changed in a document since a reader last looked.
struct ChangesSince {
  // The document's heads when the reader last looked; none the first time. A reader follows the
  // report only from a reading made at exactly these heads.
  std::optional<std::vector<automerge::ChangeHash>> since;
  // Every change since then. Whole document when changes went by unreported (the document was
  // replaced, or someone else took its reports). When reports of several looks are joined, the
  // objects are in no particular order and a list or text changed in more than one of them
  // reports itself changed whole.
  automerge::ChangeReport report;
};

// A document hands out each change report once; this shares them between the readers that keep
// something up to date from them (the texts of a replica, a catalogue), each getting everything
// since its own last look. Every reader of the document's reports must take them here.
class ChangeReports {
 public:
  // Takes what changed for `reader`. Only while no transaction is open: a reader then reads the
  // document as committed, which is what the reports describe.
  ChangesSince take(automerge::Document& doc, std::string_view reader);

 private:
  struct Pending {
    std::vector<automerge::ChangeHash> since;
    automerge::ChangeReport report;
  };
  std::map<std::string, Pending, std::less<>> readers_;
  std::optional<std::vector<automerge::ChangeHash>> heads_;
};

// Joins `later` into `earlier` for `doc` as it is now (see ChangesSince).
void join_reports(automerge::ChangeReport& earlier, const automerge::ChangeReport& later,
                  const automerge::Document& doc);

}  // namespace quen::agent::replicas
