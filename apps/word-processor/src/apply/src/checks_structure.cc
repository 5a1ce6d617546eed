// Checks of the records that add, split, restructure or remove blocks.
#include <string>
#include <unordered_set>

#include "checks.h"
#include "convert.h"
#include "safe_limits.h"
#include "table_cells.h"

namespace quen::wp::detail {
namespace {

constexpr uint64_t kMaxTableSide = 100;
constexpr size_t kMaxImageBytes = 67'108'864;

bool in_body(std::string_view block, const IndexedView& view) {
  return view.position(qdoc::Region::Body, block).has_value();
}

struct EditFits {
  const TableGrid& grid;
  bool operator()(const TableEdit::InsertRow& edit) const {
    return edit.at <= grid.rows && grid.rows < kMaxTableSide;
  }
  bool operator()(const TableEdit::InsertColumn& edit) const {
    return edit.at <= grid.cols && grid.cols < kMaxTableSide;
  }
  bool operator()(const TableEdit::DeleteRow& edit) const { return edit.row < grid.rows; }
  bool operator()(const TableEdit::DeleteColumn& edit) const { return edit.column < grid.cols; }
  bool operator()(const TableEdit::Delete&) const { return true; }
};

}  // namespace

bool passes(const Action::InsertTable& action, const CheckInput& in) {
  return in_body(action.after, in.view) && action.rows >= 1 && action.rows <= kMaxTableSide &&
         action.cols >= 1 && action.cols <= kMaxTableSide;
}

bool passes(const Action::EditTable& action, const CheckInput& in) {
  if (action.table.empty()) return false;
  const TableGrid grid = table_grid(in.view.blocks(qdoc::Region::Body), action.table);
  return grid.is_full() && std::visit(EditFits{grid}, action.edit.value);
}

bool passes(const Action::InsertImage& action, const CheckInput& in) {
  auto size_ok = [](const std::optional<int64_t>& size) {
    return !size || (*size >= 1 && *size <= 100'000);
  };
  return offset_in_block(qdoc::Region::Body, action.block, action.at, in.view) &&
         !action.bytes.empty() && action.bytes.size() <= kMaxImageBytes && size_ok(action.width) &&
         size_ok(action.height);
}

bool passes(const Action::InsertPageBreak& action, const CheckInput& in) {
  return offset_in_block(to_qdoc(action.region), action.block, action.at, in.view);
}

bool passes(const Action::SplitBlock& action, const CheckInput& in) {
  return offset_in_block(to_qdoc(action.region), action.block, action.at, in.view) &&
         (action.kind == qdoc::kParagraph || action.kind == qdoc::kListItem);
}

bool passes(const Action::InsertField& action, const CheckInput& in) {
  return offset_in_block(to_qdoc(action.region), action.block, action.at, in.view) &&
         action.field == "page-number";
}

bool passes(const Action::GenerateToc& action, const CheckInput& in) {
  if (action.entries.empty() || action.entries.size() > 10'000) return false;
  std::unordered_set<std::string_view> headings;
  headings.reserve(action.entries.size());
  for (const TocTarget& entry : action.entries) {
    if (!headings.insert(entry.heading).second) return false;
    const qdoc::Block* heading = in.view.find(qdoc::Region::Body, entry.heading);
    if (heading == nullptr || heading->kind != qdoc::kHeading) return false;
    if (entry.level < 1 || entry.level > 9 || !is_long_text(entry.text)) return false;
    if (entry.page && *entry.page > 100'000) return false;
  }
  return true;
}

bool passes(const Action::InsertParagraph& action, const CheckInput& in) {
  return in_body(action.after, in.view) && is_long_text(action.text);
}

bool passes(const Action::RemoveBlocks& action, const CheckInput& in) {
  return distinct_existing_blocks(action.blocks, qdoc::Region::Body, in.view);
}

bool passes(const Action::ReplaceBody& action, const CheckInput&) {
  return is_long_text(action.markdown);
}

}  // namespace quen::wp::detail
