// Edits of tables: a table is the set of Body "cell" blocks carrying its id, with their
// "row" and "col" attributes.
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "edits.h"
#include "table_cells.h"
#include "text_ops.h"

namespace quen::wp::detail {
namespace {

using Int = int64_t;

// Inserts one empty cell after `after` and labels it; none when the model yields no block.
std::optional<std::string> insert_cell(qdoc::MutCtx& ctx, std::optional<std::string_view> after,
                                       const std::string& table, uint64_t row, uint64_t col) {
  auto cell = insert_after(ctx, kBody, after, qdoc::kCell);
  if (!cell) return std::nullopt;
  set_attr(ctx, kBody, *cell, "table", table);
  set_attr(ctx, kBody, *cell, "row", static_cast<Int>(row));
  set_attr(ctx, kBody, *cell, "col", static_cast<Int>(col));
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

void remove_all(qdoc::MutCtx& ctx, const TableGrid& grid) {
  for (const TableCell& cell : grid.cells) {
    (void)qdoc::DocMut::tombstone_block_in(ctx, kBody, cell.block);
  }
}

struct TableEditor {
  qdoc::MutCtx& ctx;
  const IndexedView& before;
  const std::string& table;
  const TableGrid& grid;

  void operator()(const TableEdit::InsertRow& edit) const {
    for (const TableCell& cell : grid.cells) {
      if (cell.row >= edit.at)
        set_attr(ctx, kBody, cell.block, "row", static_cast<Int>(cell.row + 1));
    }
    std::optional<std::string> previous;
    if (edit.at == 0) {
      previous = block_before_table(grid, before);
    } else if (const TableCell* anchor = last_cell_of_row(grid, edit.at - 1)) {
      previous = anchor->block;
    }
    for (uint64_t col = 0; col < grid.cols; ++col) {
      auto cell =
          insert_cell(ctx, previous ? std::optional<std::string_view>(*previous) : std::nullopt,
                      table, edit.at, col);
      if (cell) previous = std::move(cell);
    }
  }

  void operator()(const TableEdit::InsertColumn& edit) const {
    // Anchors are looked up among the cells as they were, before any column moved.
    std::vector<std::optional<std::string>> anchors(grid.rows);
    for (uint64_t row = 0; row < grid.rows; ++row) {
      if (edit.at > 0) {
        if (const TableCell* left = cell_at(grid, row, edit.at - 1)) anchors[row] = left->block;
      } else if (row == 0) {
        anchors[row] = block_before_table(grid, before);
      } else if (const TableCell* above = last_cell_of_row(grid, row - 1)) {
        anchors[row] = above->block;
      }
    }
    for (const TableCell& cell : grid.cells) {
      if (cell.col >= edit.at)
        set_attr(ctx, kBody, cell.block, "col", static_cast<Int>(cell.col + 1));
    }
    for (uint64_t row = 0; row < grid.rows; ++row) {
      const auto& anchor = anchors[row];
      (void)insert_cell(ctx, anchor ? std::optional<std::string_view>(*anchor) : std::nullopt,
                        table, row, edit.at);
    }
  }

  void operator()(const TableEdit::DeleteRow& edit) const {
    if (grid.rows == 1) return remove_all(ctx, grid);
    for (const TableCell& cell : grid.cells) {
      if (cell.row == edit.row) {
        (void)qdoc::DocMut::tombstone_block_in(ctx, kBody, cell.block);
      } else if (cell.row > edit.row) {
        set_attr(ctx, kBody, cell.block, "row", static_cast<Int>(cell.row - 1));
      }
    }
  }

  void operator()(const TableEdit::DeleteColumn& edit) const {
    if (grid.cols == 1) return remove_all(ctx, grid);
    for (const TableCell& cell : grid.cells) {
      if (cell.col == edit.column) {
        (void)qdoc::DocMut::tombstone_block_in(ctx, kBody, cell.block);
      } else if (cell.col > edit.column) {
        set_attr(ctx, kBody, cell.block, "col", static_cast<Int>(cell.col - 1));
      }
    }
  }

  void operator()(const TableEdit::Delete&) const { remove_all(ctx, grid); }
};

}  // namespace

void perform(const Action::InsertTable& action, EditInput& in) {
  const std::string table = in.ctx.ids.mint();
  std::string previous = action.after;
  for (uint64_t row = 0; row < action.rows; ++row) {
    for (uint64_t col = 0; col < action.cols; ++col) {
      if (auto cell = insert_cell(in.ctx, previous, table, row, col)) previous = std::move(*cell);
    }
  }
}

void perform(const Action::EditTable& action, EditInput& in) {
  const TableGrid grid = table_grid(in.before.blocks(kBody), action.table);
  std::visit(TableEditor{in.ctx, in.before, action.table, grid}, action.edit.value);
}

}  // namespace quen::wp::detail
