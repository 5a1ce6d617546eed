#include "quen/wp/catalogue.h"

#include "builders.h"
#include "quen/qdoc/model.h"
#include "quen/wp/apply.h"

namespace quen::wp {

namespace {

// The tree for a document already read (`content`), or none when it cannot be opened.
std::vector<actions::Resource> build_tree(const WriterView& view, const automerge::Document& doc,
                                          const qdoc::View* content_or_null) {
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
  if (auto revisions = detail::revisions_resource(doc)) {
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

std::vector<actions::Resource> build_writer_resources(const WriterView& view,
                                                      const automerge::Document& doc) {
  auto handle = qdoc::model::open(doc);
  if (!handle) return build_tree(view, doc, nullptr);
  const qdoc::View content = qdoc::model::materialize(doc, *handle);
  return build_tree(view, doc, &content);
}

actions::ActionRegistry writer_registry(const automerge::Document& doc,
                                        std::optional<std::string_view> focus_block) {
  actions::ActionRegistry registry;
  auto handle = qdoc::model::open(doc);
  if (!handle) {
    registry.add_resources(build_tree(writer_view_for_focus(doc, focus_block), doc, nullptr));
  } else {
    // One reading of the document serves both the editing view and the tree.
    const qdoc::View content = qdoc::model::materialize(doc, *handle);
    WriterView view = focus_block ? writer_view_for_focus(doc, focus_block) : WriterView{};
    if (!focus_block && !content.body.empty()) {
      view.caret_block = content.body.front().id;
      view.target_blocks = {view.caret_block};
    }
    registry.add_resources(build_tree(view, doc, &content));
  }
  register_word_processor_actions(registry);
  return registry;
}

}  // namespace quen::wp
