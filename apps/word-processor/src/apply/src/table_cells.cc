#include "table_cells.h"

#include <algorithm>
#include <variant>
#include <vector>

namespace quen::wp::detail {

uint64_t cell_coordinate(const qdoc::Block& block, std::string_view key) {
  auto found = block.attrs.find(std::string(key));
  if (found == block.attrs.end()) return 0;
  const int64_t* value = std::get_if<int64_t>(&found->second);
  return value != nullptr && *value > 0 ? static_cast<uint64_t>(*value) : 0;
}

bool TableGrid::is_full() const {
  // Bounded by the cell count first, so the product cannot overflow.
  if (cells.empty() || rows > cells.size() || cols > cells.size() || cells.size() != rows * cols) {
    return false;
  }
  std::vector<bool> seen(cells.size(), false);
  for (const TableCell& cell : cells) {
    const size_t at = cell.row * cols + cell.col;
    if (seen[at]) return false;
    seen[at] = true;
  }
  return true;
}

TableGrid table_grid(const std::vector<qdoc::Block>& body, std::string_view table) {
  TableGrid grid;
  for (size_t i = 0; i < body.size(); ++i) {
    const qdoc::Block& block = body[i];
    if (block.kind != qdoc::kCell) continue;
    auto id = block.attrs.find("table");
    if (id == block.attrs.end()) continue;
    const std::string* name = std::get_if<std::string>(&id->second);
    if (name == nullptr || *name != table) continue;
    TableCell cell{block.id, cell_coordinate(block, "row"), cell_coordinate(block, "col"), i};
    grid.rows = std::max(grid.rows, cell.row + 1);
    grid.cols = std::max(grid.cols, cell.col + 1);
    grid.cells.push_back(std::move(cell));
  }
  return grid;
}

}  // namespace quen::wp::detail
