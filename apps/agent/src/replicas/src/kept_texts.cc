#include "quen/agent/replicas/kept_texts.h"

namespace quen::agent::replicas {

SnapshotTexts KeptTexts::lend(automerge::Document& doc) {
  if (doc.pending_ops() != 0) return {};
  doc.report_changes(true);
  const automerge::ChangeReport report = doc.take_changes();
  auto heads = doc.heads();
  // An empty report with other heads means changes went by unreported (the document was
  // replaced, or reports were off): read afresh.
  const bool follow = texts_ && !report.whole_document && (!report.empty() || heads == heads_);
  return lend_following(doc, report, follow, std::move(heads));
}

SnapshotTexts KeptTexts::lend(automerge::Document& doc, ChangeReports& reports) {
  if (doc.pending_ops() != 0) return {};
  const ChangesSince changes = reports.take(doc, "kept texts");
  const bool follow = texts_ && changes.since == heads_ && !changes.report.whole_document;
  return lend_following(doc, changes.report, follow, doc.heads());
}

SnapshotTexts KeptTexts::lend_following(automerge::Document& doc,
                                        const automerge::ChangeReport& report, bool follow,
                                        std::vector<automerge::ChangeHash> heads) {
  read_whole_ = false;
  if (follow) {
    if (texts_.use_count() > 1) texts_ = std::make_shared<Texts>(*texts_);
    for (const auto& changes : report.objects) {
      if (changes.type == automerge::ObjType::Text) (*texts_)[changes.obj] = doc.text(changes.obj);
    }
  } else {
    TextSnapshot all;
    read_texts(doc, all);
    texts_ = std::make_shared<Texts>(std::move(all.owned));
    read_whole_ = true;
  }
  heads_ = std::move(heads);
  return [texts = texts_](const automerge::Document&) {
    TextSnapshot snapshot;
    snapshot.lent =
        [raw = texts.get()](const automerge::ObjId& text) -> std::optional<std::string_view> {
      if (auto found = raw->find(text); found != raw->end()) return std::string_view(found->second);
      return std::nullopt;
    };
    snapshot.keep_alive = texts;
    return snapshot;
  };
}

}  // namespace quen::agent::replicas
