#include "quen/agent/document/recipe_plans.h"

#include <algorithm>

#include "quen/base/unicode.h"

namespace quen::agent {
namespace {

bool is_blank_paragraph(const qdoc::Block& block) {
  return block.kind == qdoc::kParagraph && unicode::trim(block.text).empty();
}

size_t word_count(std::string_view text) {
  size_t words = 0;
  bool in_word = false;
  for (size_t pos = 0; pos < text.size();) {
    bool space = unicode::is_white_space(unicode::decode_next(text, pos));
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

}  // namespace

size_t focus_index(const std::vector<qdoc::Block>& blocks, size_t instruction_index) {
  size_t i = std::min(instruction_index, blocks.size());
  while (i > 0 && is_blank_paragraph(blocks[i - 1])) --i;
  return i > 0 ? i - 1 : instruction_index;
}

std::vector<size_t> find_bullets(const std::vector<qdoc::Block>& blocks, size_t instruction_index) {
  std::vector<size_t> bullets;
  size_t i = std::min(instruction_index, blocks.size());
  while (i > 0 && is_blank_paragraph(blocks[i - 1])) --i;
  while (i > 0 && blocks[i - 1].kind == qdoc::kListItem) bullets.push_back(--i);
  std::reverse(bullets.begin(), bullets.end());
  return bullets;
}

std::vector<std::string> split_bullet(std::string_view text) {
  static constexpr std::string_view kSeparators[] = {" — ", " – ", " - ", ": ", ", "};
  auto trimmed = unicode::trim(text);
  for (auto separator : kSeparators) {
    if (trimmed.find(separator) == std::string_view::npos) continue;
    std::vector<std::string> cells;
    size_t start = 0;
    while (true) {
      size_t found = trimmed.find(separator, start);
      auto piece = trimmed.substr(
          start, found == std::string_view::npos ? std::string_view::npos : found - start);
      cells.emplace_back(unicode::trim(piece));
      if (found == std::string_view::npos) break;
      start = found + separator.size();
    }
    return cells;
  }
  return {std::string(trimmed)};
}

TableGrid table_grid(const std::vector<std::string>& bullet_texts) {
  TableGrid grid;
  for (const auto& text : bullet_texts) {
    grid.rows.push_back(split_bullet(text));
    grid.cols = std::max(grid.cols, grid.rows.back().size());
  }
  for (auto& row : grid.rows) row.resize(grid.cols);
  return grid;
}

bool looks_like_label(std::string_view text) {
  auto trimmed = unicode::trim(text);
  if (trimmed.empty() || unicode::scalar_count(trimmed) > 60 || word_count(trimmed) > 8) {
    return false;
  }
  char last = trimmed.back();
  return last != '.' && last != '?' && last != '!' && last != ',';
}

HeadingPlan plan_headings(const std::vector<qdoc::Block>& blocks, size_t instruction_index) {
  std::vector<size_t> candidates;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i == instruction_index || blocks[i].kind == qdoc::kCell) continue;
    if (unicode::trim(blocks[i].text).empty()) continue;
    candidates.push_back(i);
  }
  HeadingPlan plan;
  if (candidates.empty()) return plan;
  plan.title = candidates.front();
  for (size_t c = 1; c + 1 < candidates.size(); ++c) {
    const auto& label = blocks[candidates[c]];
    const auto& next = blocks[candidates[c + 1]];
    if (label.kind != qdoc::kParagraph || !looks_like_label(label.text)) continue;
    if (next.kind != qdoc::kParagraph || looks_like_label(next.text)) continue;
    if (unicode::scalar_count(unicode::trim(next.text)) <=
        unicode::scalar_count(unicode::trim(label.text))) {
      continue;
    }
    plan.sections.push_back(candidates[c]);
  }
  return plan;
}

std::optional<size_t> first_image(const std::vector<qdoc::Block>& blocks) {
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].kind == qdoc::kImage) return i;
  }
  return std::nullopt;
}

}  // namespace quen::agent
