#include "quen/agent/replicas/change_reports.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace quen::agent::replicas {

void join_reports(automerge::ChangeReport& earlier, const automerge::ChangeReport& later,
                  const automerge::Document& doc) {
  if (earlier.whole_document) return;
  if (later.whole_document) {
    earlier = later;
    return;
  }
  std::unordered_map<automerge::ObjId, std::size_t> at;
  for (std::size_t i = 0; i < earlier.objects.size(); ++i) at.emplace(earlier.objects[i].obj, i);
  for (const auto& changes : later.objects) {
    auto found = at.find(changes.obj);
    if (found == at.end()) {
      earlier.objects.push_back(changes);
      continue;
    }
    auto& joined = earlier.objects[found->second];
    std::vector<std::string> keys;
    std::ranges::set_union(joined.keys, changes.keys, std::back_inserter(keys));
    joined.keys = std::move(keys);
    joined.marks = joined.marks || changes.marks;
    // The earlier positions were taken before the later changes moved them: only the whole
    // object is sure to cover both.
    if (joined.type == automerge::ObjType::List || joined.type == automerge::ObjType::Text) {
      joined.ranges = {automerge::ChangedRange{0, doc.length(changes.obj)}};
    }
  }
}

ChangesSince ChangeReports::take(automerge::Document& doc, std::string_view reader) {
  doc.report_changes(true);
  automerge::ChangeReport fresh = doc.take_changes();
  auto heads = doc.heads();
  // Nothing reported though the document moved on: the changes went by unreported.
  if (fresh.empty() && heads_ && heads != *heads_) fresh.whole_document = true;
  heads_ = heads;

  if (!fresh.empty()) {
    for (auto& [name, pending] : readers_) {
      if (name != reader) join_reports(pending.report, fresh, doc);
    }
  }
  ChangesSince out;
  auto [mine, first] = readers_.try_emplace(std::string(reader));
  if (first) {
    out.report = std::move(fresh);
  } else {
    out.since = std::move(mine->second.since);
    join_reports(mine->second.report, fresh, doc);
    out.report = std::move(mine->second.report);
  }
  mine->second = Pending{std::move(heads), {}};
  return out;
}

}  // namespace quen::agent::replicas
