// Checks of the records that format paragraphs, styles, pages and images.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "checks.h"
#include "convert.h"
#include "quen/qdoc/model.h"
#include "safe_limits.h"

namespace quen::wp::detail {
namespace {

bool level_ok(const std::optional<int64_t>& level) {
  return !level || (*level >= 0 && *level <= 9);
}

// The block exists in Body and is an image.
bool is_body_image(std::string_view block, const IndexedView& view) {
  const qdoc::Block* found = view.find(qdoc::Region::Body, block);
  return found != nullptr && found->kind == qdoc::kImage;
}

}  // namespace

bool distinct_existing_blocks(const std::vector<std::string>& blocks, qdoc::Region region,
                              const IndexedView& view) {
  if (blocks.empty()) return false;
  std::unordered_set<std::string_view> seen;
  seen.reserve(blocks.size());
  for (const std::string& block : blocks) {
    if (!view.position(region, block) || !seen.insert(block).second) return false;
  }
  return true;
}

bool passes(const Action::SetParagraphStyle& action, const CheckInput& in) {
  return distinct_existing_blocks(action.blocks, to_qdoc(action.region), in.view) &&
         is_name_token(action.kind) && level_ok(action.level);
}

bool passes(const Action::ApplyNamedStyle& action, const CheckInput& in) {
  return distinct_existing_blocks(action.blocks, to_qdoc(action.region), in.view) &&
         !action.style.empty() && action.style.size() <= 128 &&
         (!action.kind || is_name_token(*action.kind)) && level_ok(action.level);
}

bool passes(const Action::SetBlockAttr& action, const CheckInput& in) {
  return distinct_existing_blocks(action.blocks, to_qdoc(action.region), in.view) &&
         block_attr_allowed(action.key, action.value);
}

bool passes(const Action::SetPageMargins& action, const CheckInput&) {
  const double margins[] = {action.top, action.right, action.bottom, action.left};
  return std::all_of(std::begin(margins), std::end(margins),
                     [](double margin) { return finite_within(margin, 4, 10'000); });
}

bool passes(const Action::SetStyleProperty& action, const CheckInput& in) {
  return is_name_token(action.style) &&
         !qdoc::model::style_is_tombstoned(in.doc, in.handle, action.style) &&
         style_property_allowed(action.key, action.value);
}

bool passes(const Action::DeleteStyle& action, const CheckInput& in) {
  if (!is_name_token(action.style) || qdoc::is_builtin_style(action.style)) return false;
  const auto styles = qdoc::model::style_ids(in.doc, in.handle);
  if (std::find(styles.begin(), styles.end(), action.style) == styles.end()) return false;
  for (const std::string& id : action.fallback_blocks) {
    const qdoc::Block* block = in.view.find(qdoc::Region::Body, id);
    if (block == nullptr) return false;
    auto style = block->attrs.find("style");
    if (style == block->attrs.end()) return false;
    const std::string* name = std::get_if<std::string>(&style->second);
    if (name == nullptr || *name != action.style) return false;
  }
  return true;
}

bool passes(const Action::SetImageCrop& action, const CheckInput& in) {
  auto inset_ok = [](int64_t inset) { return inset >= 0 && inset <= 9'500; };
  return is_body_image(action.block, in.view) && inset_ok(action.left) && inset_ok(action.top) &&
         inset_ok(action.right) && inset_ok(action.bottom) && action.left + action.right <= 9'500 &&
         action.top + action.bottom <= 9'500;
}

bool passes(const Action::SetImageSize& action, const CheckInput& in) {
  auto size_ok = [](int64_t size) { return size >= 16 && size <= 100'000; };
  return is_body_image(action.block, in.view) && size_ok(action.width) && size_ok(action.height);
}

bool passes(const Action::SetImagePlacement& action, const CheckInput& in) {
  const bool anchor_ok =
      action.anchor == "inline" || action.anchor == "paragraph" || action.anchor == "page";
  const bool wrap_ok = action.wrap == "none" || action.wrap == "left" || action.wrap == "right" ||
                       action.wrap == "both";
  auto offset_ok = [](int64_t offset) { return offset >= -100'000 && offset <= 100'000; };
  return is_body_image(action.block, in.view) && anchor_ok && wrap_ok && offset_ok(action.x) &&
         offset_ok(action.y) && action.page >= 0 && action.page <= 10'000;
}

}  // namespace quen::wp::detail
