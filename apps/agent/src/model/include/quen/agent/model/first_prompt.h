#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quen::agent {

// The system prompt of every request.
inline constexpr std::string_view kSystemPrompt =
    "Drive Quen exclusively through the resource/action tools. Discover before planning. "
    "Preserve every argument's declared JSON type. Never invent an operation id or parameter.";

// How many blocks of the document, and how many characters of each, the first prompt shows.
inline constexpr size_t kPromptBlocks = 60;
inline constexpr size_t kPromptBlockCharacters = 200;

// One block of the shared document as the first prompt shows it.
struct PromptBlock {
  std::string_view kind;
  std::string_view text;
};

// The first message of the conversation: the document's first 60 blocks, numbered, each trimmed
// and cut to 200 characters followed by "…" when longer, then the trimmed instruction. Without
// blocks (task runs) the instruction follows the heading directly.
std::string first_prompt(std::span<const PromptBlock> blocks, std::string_view instruction);

}  // namespace quen::agent
