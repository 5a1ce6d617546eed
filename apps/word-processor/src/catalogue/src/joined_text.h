#pragma once

#include <string>
#include <vector>

#include "quen/qdoc/model.h"

namespace quen::wp {

// The texts of `blocks` joined with single spaces: the one-line text of a comment thread or a
// revision as the catalogue shows it.
inline std::string joined_text(const std::vector<qdoc::Block>& blocks) {
  std::string text;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) text += ' ';
    text += blocks[i].text;
  }
  return text;
}

}  // namespace quen::wp
