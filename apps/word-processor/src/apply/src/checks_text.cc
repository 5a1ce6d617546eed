// Checks of the records that edit text: splices, selections, marks and pasted fragments.
#include <string>

#include "checks.h"
#include "convert.h"
#include "quen/base/unicode.h"
#include "quen/qdoc/model.h"
#include "quen/wp/hyperlink.h"
#include "safe_limits.h"

namespace quen::wp::detail {
namespace {

// The region's block map as stored: Body through the handle, Header and Footer from the root's
// "header" and "footer", which must be maps.
std::optional<automerge::ObjId> stored_region(const automerge::Document& doc,
                                              const qdoc::DocMut& handle, qdoc::Region region) {
  if (region == qdoc::Region::Body) return handle.body();
  auto value =
      doc.get(automerge::ObjId::root(), region == qdoc::Region::Header ? "header" : "footer");
  if (!value || !value->is_object || value->obj_type != automerge::ObjType::Map) {
    return std::nullopt;
  }
  return value->obj_id;
}

}  // namespace

bool passes_splice(const Action::SpliceText& action, const automerge::Document& doc,
                   const qdoc::DocMut& handle) {
  auto region = stored_region(doc, handle, to_qdoc(action.region));
  if (!region) return false;
  auto block = doc.get(*region, action.block);
  if (!block || !block->is_object || block->obj_type != automerge::ObjType::Map) return false;
  auto order = doc.get(block->obj_id, "order");
  if (!order || order->is_object || order->scalar.type() != automerge::ScalarValue::Type::Bytes) {
    return false;
  }
  auto text = doc.get(block->obj_id, "text");
  uint64_t length = 0;
  if (text && text->is_object && text->obj_type == automerge::ObjType::Text) {
    length = doc.length(text->obj_id);
  }
  return action.at <= length && action.del <= length - action.at && is_long_text(action.ins);
}

bool offset_in_block(qdoc::Region region, std::string_view block, uint64_t at,
                     const IndexedView& view) {
  const qdoc::Block* found = view.find(region, block);
  return found != nullptr && at <= IndexedView::length(*found);
}

bool selection_in_bounds(qdoc::Region region, std::string_view start_block, uint64_t start,
                         std::string_view end_block, uint64_t end, const IndexedView& view) {
  auto start_at = view.position(region, start_block);
  auto end_at = view.position(region, end_block);
  if (!start_at || !end_at || *start_at > *end_at) return false;
  if (*start_at == *end_at && start > end) return false;
  const auto& blocks = view.blocks(region);
  return start <= IndexedView::length(blocks[*start_at]) &&
         end <= IndexedView::length(blocks[*end_at]);
}

bool passes(const Action::ReplaceSelection& action, const CheckInput& in) {
  return selection_in_bounds(to_qdoc(action.region), action.start_block, action.start,
                             action.end_block, action.end, in.view) &&
         is_long_text(action.ins);
}

bool passes(const Action::SetMark& action, const CheckInput& in) {
  if (!is_name_token(action.name)) return false;
  for (const std::string& name : action.also_clear) {
    if (!is_name_token(name)) return false;
  }
  if (action.spans.empty() || action.spans.size() > 10'000) return false;
  const qdoc::Region region = to_qdoc(action.region);
  for (const Span& span : action.spans) {
    const qdoc::Block* block = in.view.find(region, span.block);
    if (block == nullptr || span.start >= span.end || span.end > IndexedView::length(*block)) {
      return false;
    }
  }
  if (!action.value) return true;
  const std::string* text = std::get_if<std::string>(&action.value->value);
  if (action.name == "link") return text != nullptr && hyperlink_target_allowed(*text);
  return text == nullptr || is_long_text(*text);
}

bool passes(const Action::PasteFragment& action, const CheckInput& in) {
  if (!selection_in_bounds(to_qdoc(action.region), action.start_block, action.start,
                           action.end_block, action.end, in.view)) {
    return false;
  }
  if (action.blocks.empty() || action.blocks.size() > 10'000) return false;
  for (const ClipBlock& clip : action.blocks) {
    if (!is_long_text(clip.text) || !is_name_token(clip.kind)) return false;
    if (clip.level && (*clip.level < 0 || *clip.level > 9)) return false;
    uint64_t length = 0;
    bool counted = false;
    for (const MarkSpan& mark : clip.marks) {
      if (!counted) {
        length = unicode::scalar_count(clip.text);
        counted = true;
      }
      if (!is_name_token(mark.name) || mark.start >= mark.end || mark.end > length) return false;
    }
  }
  return true;
}

}  // namespace quen::wp::detail
