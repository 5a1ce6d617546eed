#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quen/qdoc/types.h"

namespace quen::wp::detail {

// One cell of a table: a Body block of kind "cell" whose "table" attribute names the table.
struct TableCell {
  std::string block;
  uint64_t row = 0;
  uint64_t col = 0;
  size_t position = 0;  // index in the Body's document order
};

// A table as its cells describe it, cells in document order.
struct TableGrid {
  std::vector<TableCell> cells;
  uint64_t rows = 0;  // 1 + the largest row, 0 without cells
  uint64_t cols = 0;  // 1 + the largest column, 0 without cells

  // Every coordinate of the rectangle holds exactly one cell: counting is not enough, since two
  // cells at one place would hide a missing one.
  bool is_full() const;
};

// A cell coordinate attribute: its integer value, 0 when missing, negative or not an integer.
uint64_t cell_coordinate(const qdoc::Block& block, std::string_view key);

// The cells of `table` among the Body blocks.
TableGrid table_grid(const std::vector<qdoc::Block>& body, std::string_view table);

}  // namespace quen::wp::detail
