#pragma once

#include <string>
#include <vector>

#include "quen/qdoc/types.h"

namespace quen::agent::testing_blocks {

// A block list written as (kind, text) pairs; ids are b0, b1, ...
inline std::vector<qdoc::Block> blocks(
    std::initializer_list<std::pair<std::string, std::string>> kinds_and_texts) {
  std::vector<qdoc::Block> out;
  for (const auto& [kind, text] : kinds_and_texts) {
    qdoc::Block block;
    block.id = "b" + std::to_string(out.size());
    block.kind = kind;
    block.text = text;
    out.push_back(block);
  }
  return out;
}

}  // namespace quen::agent::testing_blocks
