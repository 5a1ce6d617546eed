#include "quen/wp/catalogue.h"

#include <algorithm>

#include "builders.h"
#include "quen/qdoc/model.h"
#include "quen/wp/apply.h"

namespace quen::wp {

namespace {

// The tree for a document already read (`content`), or none when it cannot be opened; its
// history is read here unless the caller keeps it (`history_or_null`).
std::vector<actions::Resource> build_tree(const WriterView& view, const automerge::Document& doc,
                                          const qdoc::View* content_or_null,
                                          const RevisionListing* history_or_null = nullptr) {
  actions::Resource document("word-processor.document", "word_processor.document", "Document");
  detail::add_view_commands(document, view);

  std::vector<actions::Resource> tree;
  if (content_or_null == nullptr) {
    tree.push_back(std::move(document));
    return tree;
  }
  const qdoc::View& content = *content_or_null;
  if (auto results = detail::search_results(view, content)) {
    document.with_child(std::move(*results));
  }
  detail::add_caret_commands(document, view);
  if (!content.comments.empty() || !content.changes.empty()) {
    document.with_child(detail::review_resource(content));
  }
  std::optional<RevisionListing> read_here;
  const RevisionListing& history =
      history_or_null ? *history_or_null : read_here.emplace(list_revisions(doc));
  if (auto revisions = detail::revisions_resource(history)) {
    document.with_child(std::move(*revisions));
  }
  if (!content.notes.empty()) document.with_child(detail::notes_resource(content));
  if (!content.bookmarks.empty()) document.with_child(detail::bookmarks_resource(content));
  if (!content.styles.empty()) document.with_child(detail::styles_resource(content));
  detail::add_content_resources(document, content);

  tree.push_back(std::move(document));
  return tree;
}

}  // namespace

qdoc::model::Reading catalogue_reading(const WriterView& view, const automerge::Document& doc) {
  std::vector<std::string_view> hit_blocks;
  for (const SearchHit& hit : view.search_hits) hit_blocks.push_back(hit.block);
  std::sort(hit_blocks.begin(), hit_blocks.end());
  hit_blocks.erase(std::unique(hit_blocks.begin(), hit_blocks.end()), hit_blocks.end());
  bool own_styles = false;
  if (auto handle = qdoc::model::open(doc)) {
    for (const auto& style : qdoc::model::style_ids(doc, *handle)) {
      own_styles = own_styles || !qdoc::is_builtin_style(style);
    }
  }
  qdoc::model::Reading reading;
  reading.marks = false;
  // The labels of sections and the extent of cells come from their text; search results are
  // labelled with the text they found.
  reading.text_wanted = [hit_blocks = std::move(hit_blocks)](const qdoc::Block& block) {
    return block.kind == qdoc::kHeading || block.kind == qdoc::kCell ||
           std::binary_search(hit_blocks.begin(), hit_blocks.end(), block.id);
  };
  // Crops of images and coordinates of cells; a style of the document's own lists its blocks.
  if (!own_styles) {
    reading.attrs_wanted = [](const qdoc::Block& block) {
      return block.kind == qdoc::kImage || block.kind == qdoc::kCell;
    };
  }
  return reading;
}

std::vector<actions::Resource> build_writer_resources(const WriterView& view,
                                                      const automerge::Document& doc) {
  auto handle = qdoc::model::open(doc);
  if (!handle) return build_tree(view, doc, nullptr);
  const qdoc::View content = qdoc::model::materialize(doc, *handle, catalogue_reading(view, doc));
  return build_tree(view, doc, &content);
}

std::vector<actions::Resource> build_writer_resources(const WriterView& view,
                                                      const automerge::Document& doc,
                                                      const qdoc::View& content) {
  return build_tree(view, doc, &content);
}

actions::ActionRegistry writer_registry(const automerge::Document& doc,
                                        std::optional<std::string_view> focus_block) {
  auto handle = qdoc::model::open(doc);
  if (!handle) {
    actions::ActionRegistry registry;
    registry.add_resources(build_tree(writer_view_for_focus(doc, focus_block), doc, nullptr));
    register_word_processor_actions(registry);
    return registry;
  }
  // One reading of the document serves both the editing view and the tree; the view of the
  // agent has no search hits.
  const qdoc::View content =
      qdoc::model::materialize(doc, *handle, catalogue_reading(WriterView{}, doc));
  return writer_registry(doc, content, focus_block);
}

actions::ActionRegistry writer_registry(const automerge::Document& doc, const qdoc::View& content,
                                        std::optional<std::string_view> focus_block) {
  return writer_registry(doc, content, focus_block, list_revisions(doc));
}

actions::ActionRegistry writer_registry(const automerge::Document& doc, const qdoc::View& content,
                                        std::optional<std::string_view> focus_block,
                                        const RevisionListing& history) {
  WriterView view;
  if (focus_block) {
    view = writer_view_for_focus(doc, focus_block);
  } else if (!content.body.empty()) {
    view.caret_block = content.body.front().id;
    view.target_blocks = {view.caret_block};
  }
  actions::ActionRegistry registry;
  registry.add_resources(build_tree(view, doc, &content, &history));
  register_word_processor_actions(registry);
  return registry;
}

}  // namespace quen::wp
