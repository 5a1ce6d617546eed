#include "quen/wp/writer_view.h"

#include "quen/qdoc/model.h"

namespace quen::wp {

WriterView writer_view_for_focus(const automerge::Document& doc,
                                 std::optional<std::string_view> focus_block) {
  WriterView view;
  if (focus_block) {
    view.caret_block = std::string(*focus_block);
  } else if (auto handle = qdoc::model::open(doc)) {
    view.caret_block = qdoc::model::first_block(doc, *handle).value_or("");
  }
  if (!view.caret_block.empty()) view.target_blocks.push_back(view.caret_block);
  return view;
}

}  // namespace quen::wp
