#include "quen/wp/writer_view.h"

#include "quen/base/unicode.h"
#include "quen/qdoc/model.h"

namespace quen::wp {

WriterView writer_view_for_focus(const automerge::Document& doc,
                                 std::optional<std::string_view> focus_block) {
  WriterView view;
  if (focus_block) {
    view.caret_block = std::string(*focus_block);
    // The caret stands at the end of the focused block: what goes "here" goes after what the
    // person wrote there, never splits it.
    if (auto handle = qdoc::model::open(doc)) {
      auto text = qdoc::model::block_text(doc, *handle, view.caret_block);
      view.caret_offset = text ? unicode::scalar_count(*text) : 0;
    }
  } else if (auto handle = qdoc::model::open(doc)) {
    view.caret_block = qdoc::model::first_block(doc, *handle).value_or("");
  }
  if (!view.caret_block.empty()) view.target_blocks.push_back(view.caret_block);
  return view;
}

}  // namespace quen::wp
