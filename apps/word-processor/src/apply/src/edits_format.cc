// Edits that format paragraphs, styles, pages and images.
#include <string>

#include <fmt/format.h>

#include "convert.h"
#include "edits.h"
#include "text_ops.h"

namespace quen::wp::detail {
namespace {

using Int = int64_t;

Status set_body_ints(qdoc::MutCtx& ctx, std::string_view block,
                     std::initializer_list<std::pair<std::string_view, Int>> values) {
  for (const auto& [key, value] : values) {
    if (auto set = set_attr(ctx, qdoc::Region::Body, block, key, value); !set) return set;
  }
  return {};
}

// Sets a kind and, when given, the level and ordering that belong to it.
Status set_kind_level(qdoc::MutCtx& ctx, qdoc::Region region, const std::string& block,
                      const std::string& kind, const std::optional<int64_t>& level,
                      const std::optional<bool>& ordered) {
  if (auto set = set_kind(ctx, region, block, kind); !set) return set;
  if (level) {
    if (auto set = set_attr(ctx, region, block, "level", *level); !set) return set;
  }
  if (ordered) {
    if (auto set = set_attr(ctx, region, block, "ordered", *ordered); !set) return set;
  }
  return {};
}

// A margin as its shortest decimal text; a whole number has no fractional part ("72").
std::string margin_text(double value) { return fmt::format("{}", value); }

}  // namespace

Status perform(const Action::SetParagraphStyle& action, EditInput& in) {
  const qdoc::Region region = to_qdoc(action.region);
  for (const std::string& block : action.blocks) {
    if (auto set = set_kind_level(in.ctx, region, block, action.kind, action.level, action.ordered);
        !set) {
      return set;
    }
  }
  return {};
}

Status perform(const Action::ApplyNamedStyle& action, EditInput& in) {
  const qdoc::Region region = to_qdoc(action.region);
  for (const std::string& block : action.blocks) {
    // Level and ordering belong to a kind: without one they are not applied.
    if (action.kind) {
      if (auto set =
              set_kind_level(in.ctx, region, block, *action.kind, action.level, action.ordered);
          !set) {
        return set;
      }
    }
    if (auto set = set_attr(in.ctx, region, block, "style", action.style); !set) return set;
  }
  return {};
}

Status perform(const Action::SetBlockAttr& action, EditInput& in) {
  const qdoc::Region region = to_qdoc(action.region);
  const qdoc::AttrValue value = to_qdoc(action.value);
  for (const std::string& block : action.blocks) {
    if (auto set = set_attr(in.ctx, region, block, action.key, value); !set) return set;
  }
  return {};
}

Status perform(const Action::SetPageMargins& action, EditInput& in) {
  const std::pair<std::string_view, double> margins[] = {{"page_margin_top", action.top},
                                                         {"page_margin_right", action.right},
                                                         {"page_margin_bottom", action.bottom},
                                                         {"page_margin_left", action.left}};
  for (const auto& [key, value] : margins) {
    if (auto set = qdoc::DocMut::set_meta_str(in.ctx, key, margin_text(value)); !set) return set;
  }
  return {};
}

Status perform(const Action::SetStyleProperty& action, EditInput& in) {
  qdoc::Attrs props;
  props.emplace(action.key, to_qdoc(action.value));
  return qdoc::DocMut::set_style(in.ctx, action.style, props);
}

Status perform(const Action::DeleteStyle& action, EditInput& in) {
  for (const std::string& block : action.fallback_blocks) {
    if (auto set = set_attr(in.ctx, qdoc::Region::Body, block, "style", std::string()); !set) {
      return set;
    }
  }
  return qdoc::DocMut::tombstone_style(in.ctx, action.style);
}

Status perform(const Action::SetImageCrop& action, EditInput& in) {
  return set_body_ints(in.ctx, action.block,
                       {{"crop_left", action.left},
                        {"crop_top", action.top},
                        {"crop_right", action.right},
                        {"crop_bottom", action.bottom}});
}

Status perform(const Action::SetImageSize& action, EditInput& in) {
  return set_body_ints(in.ctx, action.block, {{"width", action.width}, {"height", action.height}});
}

Status perform(const Action::SetImagePlacement& action, EditInput& in) {
  if (auto set = set_attr(in.ctx, qdoc::Region::Body, action.block, "anchor", action.anchor);
      !set) {
    return set;
  }
  if (auto set = set_attr(in.ctx, qdoc::Region::Body, action.block, "wrap", action.wrap); !set) {
    return set;
  }
  return set_body_ints(in.ctx, action.block,
                       {{"offset_x", action.x}, {"offset_y", action.y}, {"page", action.page}});
}

}  // namespace quen::wp::detail
