#include "quen/agent/run/primary_reading.h"

#include <array>
#include <string_view>

#include "quen/qdoc/model.h"

namespace quen::agent {

std::shared_ptr<const PrimaryView> PrimaryReading::current(const automerge::Document& doc) const {
  // The heads name the committed state exactly; an open transaction may hold anything.
  if (!kept_ || doc.pending_ops() != 0 || doc.heads() != heads_) return nullptr;
  return kept_;
}

Result<std::shared_ptr<const PrimaryView>> PrimaryReading::of(const automerge::Document& doc) {
  if (auto kept = current(doc)) return kept;
  auto handle = qdoc::model::open(doc);
  if (!handle) return fail("the document has no qdoc schema: {}", handle.error().message());
  auto read = std::make_shared<PrimaryView>();
  qdoc::model::Reading reading;
  reading.marks = false;
  reading.text_objects = &read->texts;
  read->view = qdoc::model::materialize(doc, *handle, reading);
  if (doc.pending_ops() == 0) {
    heads_ = doc.heads();
    kept_ = read;
  }
  return read;
}

replicas::TextSnapshot texts_before(const PrimaryView& reading, const automerge::Document& doc) {
  // The regions hold nearly every text of a document; comments, notes and records are few.
  // Text objects of a region other than block texts (none that this model writes) are in
  // neither part and count as new.
  static constexpr std::array<std::string_view, 3> kRegions = {"body", "header", "footer"};
  replicas::TextSnapshot snapshot;
  snapshot.lent.reserve(reading.texts.size());
  for (const auto& [text, owner] : reading.texts) {
    snapshot.lent.emplace(text, reading.view.region(owner.region)[owner.index].text);
  }
  replicas::read_texts(doc, snapshot, kRegions);
  return snapshot;
}

replicas::SnapshotTexts lend_texts(const PrimaryReading& reading, const automerge::Document& doc) {
  auto kept = reading.current(doc);
  if (!kept) return {};
  return [kept](const automerge::Document& now) { return texts_before(*kept, now); };
}

}  // namespace quen::agent
