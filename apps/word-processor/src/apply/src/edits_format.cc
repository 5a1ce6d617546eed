// Edits that format paragraphs, styles, pages and images.
#include <string>

#include <fmt/format.h>

#include "convert.h"
#include "edits.h"
#include "text_ops.h"

namespace quen::wp::detail {
namespace {

using Int = int64_t;

void set_body_ints(qdoc::MutCtx& ctx, std::string_view block,
                   std::initializer_list<std::pair<std::string_view, Int>> values) {
  for (const auto& [key, value] : values) set_attr(ctx, qdoc::Region::Body, block, key, value);
}

// A margin as its shortest decimal text; a whole number has no fractional part ("72").
std::string margin_text(double value) { return fmt::format("{}", value); }

}  // namespace

void perform(const Action::SetParagraphStyle& action, EditInput& in) {
  const qdoc::Region region = to_qdoc(action.region);
  for (const std::string& block : action.blocks) {
    set_kind(in.ctx, region, block, action.kind);
    if (action.level) set_attr(in.ctx, region, block, "level", *action.level);
    if (action.ordered) set_attr(in.ctx, region, block, "ordered", *action.ordered);
  }
}

void perform(const Action::ApplyNamedStyle& action, EditInput& in) {
  const qdoc::Region region = to_qdoc(action.region);
  for (const std::string& block : action.blocks) {
    // Level and ordering belong to a kind: without one they are not applied.
    if (action.kind) {
      set_kind(in.ctx, region, block, *action.kind);
      if (action.level) set_attr(in.ctx, region, block, "level", *action.level);
      if (action.ordered) set_attr(in.ctx, region, block, "ordered", *action.ordered);
    }
    set_attr(in.ctx, region, block, "style", action.style);
  }
}

void perform(const Action::SetBlockAttr& action, EditInput& in) {
  const qdoc::Region region = to_qdoc(action.region);
  const qdoc::AttrValue value = to_qdoc(action.value);
  for (const std::string& block : action.blocks) set_attr(in.ctx, region, block, action.key, value);
}

void perform(const Action::SetPageMargins& action, EditInput& in) {
  const std::pair<std::string_view, double> margins[] = {{"page_margin_top", action.top},
                                                         {"page_margin_right", action.right},
                                                         {"page_margin_bottom", action.bottom},
                                                         {"page_margin_left", action.left}};
  for (const auto& [key, value] : margins) {
    (void)qdoc::DocMut::set_meta_str(in.ctx, key, margin_text(value));
  }
}

void perform(const Action::SetStyleProperty& action, EditInput& in) {
  qdoc::Attrs props;
  props.emplace(action.key, to_qdoc(action.value));
  (void)qdoc::DocMut::set_style(in.ctx, action.style, props);
}

void perform(const Action::DeleteStyle& action, EditInput& in) {
  for (const std::string& block : action.fallback_blocks) {
    set_attr(in.ctx, qdoc::Region::Body, block, "style", std::string());
  }
  (void)qdoc::DocMut::tombstone_style(in.ctx, action.style);
}

void perform(const Action::SetImageCrop& action, EditInput& in) {
  set_body_ints(in.ctx, action.block,
                {{"crop_left", action.left},
                 {"crop_top", action.top},
                 {"crop_right", action.right},
                 {"crop_bottom", action.bottom}});
}

void perform(const Action::SetImageSize& action, EditInput& in) {
  set_body_ints(in.ctx, action.block, {{"width", action.width}, {"height", action.height}});
}

void perform(const Action::SetImagePlacement& action, EditInput& in) {
  set_attr(in.ctx, qdoc::Region::Body, action.block, "anchor", action.anchor);
  set_attr(in.ctx, qdoc::Region::Body, action.block, "wrap", action.wrap);
  set_body_ints(in.ctx, action.block,
                {{"offset_x", action.x}, {"offset_y", action.y}, {"page", action.page}});
}

}  // namespace quen::wp::detail
