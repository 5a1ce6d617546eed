#include "quen/wp/writer_view.h"

#include "quen/qdoc/model.h"

namespace quen::wp {

WriterView writer_view_for_focus(const automerge::Document& doc,
                                 std::optional<std::string_view> focus_block) {
  WriterView view;
  if (focus_block) {
    view.caret_block = std::string(*focus_block);
  } else if (auto handle = qdoc::model::open(doc)) {
    const auto blocks = qdoc::model::blocks_in_order(doc, *handle);
    if (!blocks.empty()) view.caret_block = blocks.front();
  }
  if (!view.caret_block.empty()) view.target_blocks.push_back(view.caret_block);
  return view;
}

}  // namespace quen::wp
