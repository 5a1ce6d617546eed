/*
 * Turns a word-processor action into the short label used in activity records, logs and run steps.
 * It gives counts for splices, tables and removals and the style name for style changes. Any other
 * kind falls back to its debug text.
 */
#include "quen/agent/run/step_label.h"

#include <fmt/format.h>

#include "quen/base/unicode.h"

namespace quen::agent {

std::string step_label(const wp::WordProcessorAction& action) {
  using Action = wp::WordProcessorAction;
  if (const auto* splice = action.get_if<Action::SpliceText>()) {
    // Insertions are counted in scalars and deletions as given. "Größe" deleting 12 gives "+5
    // -12".
    return fmt::format("splice text (+{} -{})", unicode::scalar_count(splice->ins), splice->del);
  }
  if (const auto* style = action.get_if<Action::SetParagraphStyle>()) {
    return fmt::format("set style {}", style->kind);
  }
  if (const auto* table = action.get_if<Action::InsertTable>()) {
    return fmt::format("insert table {}x{}", table->rows, table->cols);
  }
  if (action.get_if<Action::InsertParagraph>() != nullptr) return "insert paragraph";
  if (const auto* remove = action.get_if<Action::RemoveBlocks>()) {
    return fmt::format("remove {} block(s)", remove->blocks.size());
  }
  return action.debug();
}

}  // namespace quen::agent
