// Edits of tables: a table is the set of Body "cell" blocks carrying its id, with their
// "row" and "col" attributes.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "edits.h"
#include "table_cells.h"
#include "text_ops.h"

namespace quen::wp::detail {
namespace {

using Int = int64_t;

// Inserts one empty cell after `after` (at the document start without one) and labels it.
Result<std::string> insert_cell(qdoc::MutCtx& ctx, std::optional<std::string_view> after,
                                const std::string& table, uint64_t row, uint64_t col) {
  auto cell = insert_after(ctx, kBody, after, qdoc::kCell);
  if (!cell) return cell;
  for (const auto& [key, value] : {std::pair<std::string_view, qdoc::AttrValue>{"table", table},
                                   {"row", static_cast<Int>(row)},
                                   {"col", static_cast<Int>(col)}}) {
    if (auto set = set_attr(ctx, kBody, *cell, key, value); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  return cell;
}

// The block before the table's first cell in document order; none at the document start.
std::optional<std::string> block_before_table(const TableGrid& grid, const IndexedView& before) {
  const size_t first = grid.cells.front().position;
  if (first == 0) return std::nullopt;
  return before.blocks(kBody)[first - 1].id;
}

// The cell of `row` with the largest column.
const TableCell* last_cell_of_row(const TableGrid& grid, uint64_t row) {
  const TableCell* last = nullptr;
  for (const TableCell& cell : grid.cells) {
    if (cell.row == row && (last == nullptr || cell.col > last->col)) last = &cell;
  }
  return last;
}

const TableCell* cell_at(const TableGrid& grid, uint64_t row, uint64_t col) {
  for (const TableCell& cell : grid.cells) {
    if (cell.row == row && cell.col == col) return &cell;
  }
  return nullptr;
}

// A new cell goes after the cell that is its neighbour; without one it would land at the top
// of the document, far from its table.
Result<std::string> neighbour(const TableCell* cell, uint64_t row, uint64_t col) {
  if (cell == nullptr) return fail("the new cell at row {}, column {} has no neighbour", row, col);
  return cell->block;
}

Status remove_all(qdoc::MutCtx& ctx, const TableGrid& grid) {
  for (const TableCell& cell : grid.cells) {
    if (auto removed = qdoc::DocMut::tombstone_block_in(ctx, kBody, cell.block); !removed) {
      return removed;
    }
  }
  return {};
}

Status set_coordinate(qdoc::MutCtx& ctx, const TableCell& cell, std::string_view key,
                      uint64_t value) {
  return set_attr(ctx, kBody, cell.block, key, static_cast<Int>(value));
}

struct TableEditor {
  qdoc::MutCtx& ctx;
  const IndexedView& before;
  const std::string& table;
  const TableGrid& grid;

  Status operator()(const TableEdit::InsertRow& edit) const {
    std::optional<std::string> previous;
    if (edit.at == 0) {
      previous = block_before_table(grid, before);
    } else {
      auto anchor = neighbour(last_cell_of_row(grid, edit.at - 1), edit.at, 0);
      if (!anchor) return std::unexpected(std::move(anchor.error()));
      previous = std::move(*anchor);
    }
    for (const TableCell& cell : grid.cells) {
      if (cell.row < edit.at) continue;
      if (auto moved = set_coordinate(ctx, cell, "row", cell.row + 1); !moved) return moved;
    }
    for (uint64_t col = 0; col < grid.cols; ++col) {
      auto cell =
          insert_cell(ctx, previous ? std::optional<std::string_view>(*previous) : std::nullopt,
                      table, edit.at, col);
      if (!cell) return std::unexpected(std::move(cell.error()));
      previous = std::move(*cell);
    }
    return {};
  }

  Status operator()(const TableEdit::InsertColumn& edit) const {
    // Anchors are looked up among the cells as they were, before any column moved.
    std::vector<std::optional<std::string>> anchors(grid.rows);
    for (uint64_t row = 0; row < grid.rows; ++row) {
      if (edit.at == 0 && row == 0) {
        anchors[row] = block_before_table(grid, before);
        continue;
      }
      const TableCell* left =
          edit.at > 0 ? cell_at(grid, row, edit.at - 1) : last_cell_of_row(grid, row - 1);
      auto anchor = neighbour(left, row, edit.at);
      if (!anchor) return std::unexpected(std::move(anchor.error()));
      anchors[row] = std::move(*anchor);
    }
    for (const TableCell& cell : grid.cells) {
      if (cell.col < edit.at) continue;
      if (auto moved = set_coordinate(ctx, cell, "col", cell.col + 1); !moved) return moved;
    }
    for (uint64_t row = 0; row < grid.rows; ++row) {
      const auto& anchor = anchors[row];
      auto cell = insert_cell(ctx, anchor ? std::optional<std::string_view>(*anchor) : std::nullopt,
                              table, row, edit.at);
      if (!cell) return std::unexpected(std::move(cell.error()));
    }
    return {};
  }

  Status operator()(const TableEdit::DeleteRow& edit) const {
    if (grid.rows == 1) return remove_all(ctx, grid);
    for (const TableCell& cell : grid.cells) {
      if (cell.row == edit.row) {
        if (auto removed = qdoc::DocMut::tombstone_block_in(ctx, kBody, cell.block); !removed) {
          return removed;
        }
      } else if (cell.row > edit.row) {
        if (auto moved = set_coordinate(ctx, cell, "row", cell.row - 1); !moved) return moved;
      }
    }
    return {};
  }

  Status operator()(const TableEdit::DeleteColumn& edit) const {
    if (grid.cols == 1) return remove_all(ctx, grid);
    for (const TableCell& cell : grid.cells) {
      if (cell.col == edit.column) {
        if (auto removed = qdoc::DocMut::tombstone_block_in(ctx, kBody, cell.block); !removed) {
          return removed;
        }
      } else if (cell.col > edit.column) {
        if (auto moved = set_coordinate(ctx, cell, "col", cell.col - 1); !moved) return moved;
      }
    }
    return {};
  }

  Status operator()(const TableEdit::Delete&) const { return remove_all(ctx, grid); }
};

}  // namespace

Status perform(const Action::InsertTable& action, EditInput& in) {
  const std::string table = in.ctx.ids.mint();
  std::string previous = action.after;
  for (uint64_t row = 0; row < action.rows; ++row) {
    for (uint64_t col = 0; col < action.cols; ++col) {
      auto cell = insert_cell(in.ctx, previous, table, row, col);
      if (!cell) return std::unexpected(std::move(cell.error()));
      previous = std::move(*cell);
    }
  }
  return {};
}

Status perform(const Action::EditTable& action, EditInput& in) {
  const TableGrid grid = table_grid(in.before.blocks(kBody), action.table);
  return std::visit(TableEditor{in.ctx, in.before, action.table, grid}, action.edit.value);
}

}  // namespace quen::wp::detail
