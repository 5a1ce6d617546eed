// Revision history, notes, bookmarks and named styles.
#include <algorithm>

#include <fmt/format.h>

#include "builders.h"
#include "joined_text.h"
#include "presets.h"
#include "quen/wp/short_label.h"

namespace quen::wp::detail {
namespace {

bool is_bold(const qdoc::Style& style) {
  auto bold = style.props.find("bold");
  return bold != style.props.end() && bold->second == qdoc::AttrValue(true);
}

// The Body blocks whose "style" attribute names the style, in document order.
std::vector<std::string> blocks_with_style(const qdoc::View& doc, const std::string& style) {
  std::vector<std::string> blocks;
  for (const qdoc::Block& block : doc.body) {
    auto attr = block.attrs.find("style");
    if (attr == block.attrs.end()) continue;
    const std::string* name = std::get_if<std::string>(&attr->second);
    if (name != nullptr && *name == style) blocks.push_back(block.id);
  }
  return blocks;
}

}  // namespace

std::optional<actions::Resource> revisions_resource(const RevisionListing& history) {
  if (history.recent.empty()) return std::nullopt;
  actions::Resource revisions("word-processor.revisions", "word_processor.revisions",
                              "Revision history");
  const size_t first = history.total - history.recent.size();
  for (size_t i = first; i < history.total; ++i) {
    const automerge::ChangeInfo& change = history.recent[i - first];
    std::string label = change.message ? short_label(*change.message, "Revision")
                                       : fmt::format("Revision {}", i + 1);
    actions::Resource child(fmt::format("word-processor.revision:{}", change.hash.hex()),
                            "word_processor.revision", std::move(label));
    child.with_action(
        window_command("show", "Show revision", WordProcessorOperation::ShowRevision{i}));
    revisions.with_child(std::move(child));
  }
  return revisions;
}

actions::Resource notes_resource(const qdoc::View& doc) {
  actions::Resource notes("word-processor.notes", "word_processor.notes", "Notes");
  for (const qdoc::Note& note : doc.notes) {
    notes.with_child(actions::Resource(
        fmt::format("word-processor.note:{}", note.id), "word_processor.note",
        fmt::format("{}: {}", note.marker, short_label(joined_text(note.blocks), "Empty note"))));
  }
  return notes;
}

actions::Resource bookmarks_resource(const qdoc::View& doc) {
  actions::Resource bookmarks("word-processor.bookmarks", "word_processor.bookmarks", "Bookmarks");
  for (const qdoc::Bookmark& bookmark : doc.bookmarks) {
    bookmarks.with_child(actions::Resource(fmt::format("word-processor.bookmark:{}", bookmark.name),
                                           "word_processor.bookmark", bookmark.name));
  }
  return bookmarks;
}

actions::Resource styles_resource(const qdoc::View& doc) {
  actions::Resource styles("word-processor.styles", "word_processor.styles", "Paragraph styles");
  std::vector<const qdoc::Style*> ordered;
  for (const qdoc::Style& style : doc.styles) ordered.push_back(&style);
  std::sort(ordered.begin(), ordered.end(),
            [](const qdoc::Style* a, const qdoc::Style* b) { return a->id < b->id; });
  for (const qdoc::Style* style : ordered) {
    actions::Resource child(fmt::format("word-processor.style:{}", style->id),
                            "word_processor.style", style->id);
    const bool bold = is_bold(*style);
    child.with_action(record_edit(
        "toggle-bold", bold ? "Remove bold" : "Make bold",
        WordProcessorAction::SetStyleProperty{style->id, "bold", AttrValue::Bool(!bold)}));
    if (!qdoc::is_builtin_style(style->id)) {
      child.with_action(record_edit(
          "delete", "Delete style",
          WordProcessorAction::DeleteStyle{style->id, blocks_with_style(doc, style->id)}));
    }
    styles.with_child(std::move(child));
  }
  return styles;
}

}  // namespace quen::wp::detail
