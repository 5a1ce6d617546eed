#include "quen/agent/model/first_prompt.h"

#include <fmt/format.h>

#include "quen/base/unicode.h"

namespace quen::agent {

std::string first_prompt(std::span<const PromptBlock> blocks, std::string_view instruction) {
  std::string prompt = "The shared document as it stands:\n\n";
  size_t number = 0;
  for (const auto& block : blocks) {
    if (number == kPromptBlocks) break;
    ++number;
    std::string_view text = unicode::trim(block.text);
    std::string shown(text);
    if (unicode::scalar_count(text) > kPromptBlockCharacters) {
      shown = std::string(unicode::slice(text, 0, kPromptBlockCharacters)) + "…";
    }
    prompt += fmt::format("{}. {}: {}\n", number, block.kind, shown);
  }
  prompt += fmt::format("\nThe instruction asks for:\n\n{}\n", unicode::trim(instruction));
  return prompt;
}

}  // namespace quen::agent
