#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/wp/companions.h"
#include "quen/wp/region.h"

namespace quen::wp {

// One result of the window's search: characters [start, end) of a block.
struct SearchHit {
  std::string block;
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

// The state of one editing view that the catalogue depends on.
struct WriterView {
  std::string caret_block;                 // "" when there is no caret
  std::vector<std::string> target_blocks;  // what paragraph-level commands apply to
  std::vector<Span> link_spans;            // the selected text, for the hyperlink operation
  std::vector<SearchHit> search_hits;
  std::optional<Selection> selection;
  uint64_t caret_offset = 0;
  Region region = Region::Body;
};

// The view the agent has of a document: it has no window, so no selection, spans or search;
// the caret is at the end of the focused block, or at the start of the first Body block when no
// block is focused.
WriterView writer_view_for_focus(const automerge::Document& doc,
                                 std::optional<std::string_view> focus_block);

}  // namespace quen::wp
