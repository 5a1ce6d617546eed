#include "quen/agent/model/first_prompt.h"

#include <gtest/gtest.h>

#include <vector>

namespace quen::agent {
namespace {

TEST(FirstPrompt, NumbersTrimmedBlocksThenTheInstruction) {
  std::vector<PromptBlock> blocks = {{"heading", " Plan \n"}, {"list_item", "\tapples"}};
  EXPECT_EQ(first_prompt(blocks, "  Claude: make a table \n"),
            "The shared document as it stands:\n\n"
            "1. heading: Plan\n"
            "2. list_item: apples\n"
            "\nThe instruction asks for:\n\nClaude: make a table\n");
}

TEST(FirstPrompt, WithoutBlocksTheInstructionFollowsTheHeading) {
  EXPECT_EQ(
      first_prompt({}, "post the summary"),
      "The shared document as it stands:\n\n\nThe instruction asks for:\n\npost the summary\n");
}

TEST(FirstPrompt, CutsLongBlocksByCharacters) {
  std::string exactly;
  for (int i = 0; i < 200; ++i) exactly += "é";  // two bytes each: the cut counts characters
  std::string longer = exactly + "x";
  std::vector<PromptBlock> blocks = {{"paragraph", exactly}, {"paragraph", longer}};
  auto prompt = first_prompt(blocks, "i");
  EXPECT_NE(prompt.find("1. paragraph: " + exactly + "\n"), std::string::npos);
  EXPECT_NE(prompt.find("2. paragraph: " + exactly + "…\n"), std::string::npos);
}

TEST(FirstPrompt, ShowsOnlyTheFirstSixtyBlocks) {
  std::vector<std::string> texts;
  for (int i = 1; i <= 61; ++i) texts.push_back("b" + std::to_string(i));
  std::vector<PromptBlock> blocks;
  for (const auto& text : texts) blocks.push_back({"paragraph", text});
  auto prompt = first_prompt(blocks, "i");
  EXPECT_NE(prompt.find("60. paragraph: b60\n"), std::string::npos);
  EXPECT_EQ(prompt.find("b61"), std::string::npos);
}

}  // namespace
}  // namespace quen::agent
