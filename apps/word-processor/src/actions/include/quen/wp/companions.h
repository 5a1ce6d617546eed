#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quen/wp/values.h"

namespace quen::wp {

// A character range within one block.
struct Span {
  std::string block;
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// One inline mark inside a clipboard block.
struct MarkSpan {
  uint64_t start = 0;
  uint64_t end = 0;
  std::string name;
  MarkValue value;
  friend bool operator==(const MarkSpan&, const MarkSpan&) = default;
};

// One block of a clipboard fragment.
struct ClipBlock {
  std::string kind;
  std::string text;
  std::vector<MarkSpan> marks;
  std::optional<int64_t> level;
  std::optional<bool> ordered;
  std::optional<std::string> align;
  friend bool operator==(const ClipBlock&, const ClipBlock&) = default;
};

// One entry of a generated table of contents.
struct TocTarget {
  std::string heading;  // the heading's block id
  int64_t level = 0;
  std::string text;
  std::optional<uint64_t> page;
  friend bool operator==(const TocTarget&, const TocTarget&) = default;
};

// A structural edit of a table, in this variant order.
struct TableEdit {
  struct InsertRow {
    uint64_t at = 0;
    friend bool operator==(const InsertRow&, const InsertRow&) = default;
  };
  struct InsertColumn {
    uint64_t at = 0;
    friend bool operator==(const InsertColumn&, const InsertColumn&) = default;
  };
  struct DeleteRow {
    uint64_t row = 0;
    friend bool operator==(const DeleteRow&, const DeleteRow&) = default;
  };
  struct DeleteColumn {
    uint64_t column = 0;
    friend bool operator==(const DeleteColumn&, const DeleteColumn&) = default;
  };
  // Removes the whole table.
  struct Delete {
    friend bool operator==(const Delete&, const Delete&) = default;
  };
  using Variant = std::variant<InsertRow, InsertColumn, DeleteRow, DeleteColumn, Delete>;

  Variant value;

  TableEdit() : value(Delete{}) {}
  template <typename V>
  requires std::is_constructible_v<Variant, V&&> TableEdit(V&& v) : value(std::forward<V>(v)) {}

  friend bool operator==(const TableEdit&, const TableEdit&) = default;
};

}  // namespace quen::wp

namespace quen::wp {

// A selection as an editing view holds it: from (start_block, start) to (end_block, end).
struct Selection {
  std::string start_block;
  std::string end_block;
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const Selection&, const Selection&) = default;
};

}  // namespace quen::wp
