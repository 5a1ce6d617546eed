#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quen/qdoc/types.h"

// What the built-in recipes read from a document, worked out before anything is edited.
namespace quen::agent {

// The block an instruction is about: the nearest block above it that is not a blank paragraph,
// as the recipes read "above"; the instruction's own index when nothing stands above it. The
// run lists and invokes the document's operations with the caret at the end of this block.
size_t focus_index(const std::vector<qdoc::Block>& blocks, size_t instruction_index);

// The run of list items just above the instruction (blank paragraphs in between are skipped),
// as indices in document order. Empty when a non-blank block of another kind comes first.
std::vector<size_t> find_bullets(const std::vector<qdoc::Block>& blocks, size_t instruction_index);

// One bullet's cells: split at the first separator of " — ", " – ", " - ", ": ", ", " that the
// trimmed text contains, each piece trimmed (empty pieces stay cells).
std::vector<std::string> split_bullet(std::string_view text);

// The bullets' cells padded into a rectangle; `cols` is at least 1.
struct TableGrid {
  std::vector<std::vector<std::string>> rows;
  size_t cols = 1;
};
TableGrid table_grid(const std::vector<std::string>& bullet_texts);

// Trimmed, not empty, at most 60 characters and 8 words, not ending in . ? ! or ,
bool looks_like_label(std::string_view text);

// The heading recipe's choices: the title and the section labels, as block indices.
struct HeadingPlan {
  std::optional<size_t> title;
  std::vector<size_t> sections;
};
HeadingPlan plan_headings(const std::vector<qdoc::Block>& blocks, size_t instruction_index);

// The first image block, if any.
std::optional<size_t> first_image(const std::vector<qdoc::Block>& blocks);

}  // namespace quen::agent
