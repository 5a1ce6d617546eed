#include "quen/agent/run/primary_reading.h"

#include "quen/qdoc/model.h"

namespace quen::agent {
namespace {

Result<std::shared_ptr<PrimaryView>> read_whole(const automerge::Document& doc) {
  qdoc::model::Reading reading;
  reading.marks = false;
  auto kept = qdoc::model::KeptReading::read(doc, std::move(reading));
  if (!kept) return fail("the document has no qdoc schema: {}", kept.error().message());
  auto read = std::make_shared<PrimaryView>();
  static_cast<qdoc::model::KeptReading&>(*read) = std::move(*kept);
  // A Body read whole fills its storage to the last block: the first block added after it would
  // move every block of a long document to a larger home (a tenth of a second at 100,000 blocks)
  // while a person waits for an answer. The move is made now, while reading whole costs far more.
  auto& body = read->view.body;
  body.reserve(body.size() + body.size() / 8 + 16);
  return read;
}

}  // namespace

std::shared_ptr<const PrimaryView> PrimaryReading::current(const automerge::Document& doc) const {
  // The heads name the committed state exactly; an open transaction may hold anything.
  if (!kept_ || doc.pending_ops() != 0 || doc.heads() != heads_) return nullptr;
  return kept_;
}

Result<std::shared_ptr<const PrimaryView>> PrimaryReading::of(automerge::Document& doc) {
  // An open transaction is not reported until it is committed: read as it is, keep nothing.
  if (doc.pending_ops() != 0) {
    auto read = read_whole(doc);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::shared_ptr<const PrimaryView>(std::move(*read));
  }
  doc.report_changes(true);
  const automerge::ChangeReport report = doc.take_changes();
  auto heads = doc.heads();
  if (kept_ && heads == heads_ && report.empty()) {
    last_ = Last::Kept;
    return std::shared_ptr<const PrimaryView>(kept_);
  }
  // An empty report with other heads means the changes went by unreported: the document was
  // replaced (a peer's snapshot taken instead) or reports were off. Read it whole then.
  if (kept_ && !report.empty()) {
    // Whoever still holds the kept reading keeps it as it was: the copy moves on.
    auto next = kept_.use_count() == 1 ? kept_ : std::make_shared<PrimaryView>(*kept_);
    if (next->follow(doc, report)) {
      note_body_changes(next->touched(qdoc::Region::Body));
      kept_ = std::move(next);
      heads_ = std::move(heads);
      last_ = Last::Followed;
      return std::shared_ptr<const PrimaryView>(kept_);
    }
  }
  kept_.reset();
  auto read = read_whole(doc);
  if (!read) return std::unexpected(std::move(read.error()));
  kept_ = std::move(*read);
  heads_ = std::move(heads);
  last_ = Last::ReadWhole;
  ++whole_reads_;
  body_changes_.fill(BodyChanges{true, {}});
  return std::shared_ptr<const PrimaryView>(kept_);
}

void PrimaryReading::note_body_changes(const std::vector<std::string>& touched) {
  // A reader that takes its changes rarely (the catalogue, once per instruction) must not pile up
  // every keystroke of a long session in between.
  constexpr std::size_t kMostListedBlocks = 4096;
  for (auto& changes : body_changes_) {
    if (changes.whole) continue;
    if (changes.blocks.size() + touched.size() > kMostListedBlocks) {
      changes = BodyChanges{true, {}};
      continue;
    }
    changes.blocks.insert(changes.blocks.end(), touched.begin(), touched.end());
  }
}

replicas::TextSnapshot texts_before(const PrimaryView& reading, const automerge::Document&) {
  replicas::TextSnapshot snapshot;
  snapshot.lent = [&reading](const automerge::ObjId& text) -> std::optional<std::string_view> {
    if (auto owner = reading.text_owner(text)) {
      return std::string_view(reading.view.region(owner->region)[owner->index].text);
    }
    if (auto other = reading.other_texts.find(text); other != reading.other_texts.end()) {
      return std::string_view(other->second);
    }
    return std::nullopt;
  };
  return snapshot;
}

replicas::SnapshotTexts lend_texts(PrimaryReading& reading, automerge::Document& doc) {
  if (!reading.of(doc)) return {};
  auto kept = reading.current(doc);
  if (!kept) return {};
  return [kept](const automerge::Document& now) {
    auto snapshot = texts_before(*kept, now);
    // The snapshot outlives this call: it holds the reading it lends from.
    snapshot.keep_alive = kept;
    return snapshot;
  };
}

}  // namespace quen::agent
