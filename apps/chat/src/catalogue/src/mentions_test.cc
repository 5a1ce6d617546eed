/*
 * Table-driven tests of recognise_mentions against a fixed member list. They cover the longest
 * match, word boundaries, the '@' position, agent flags, and names whose lower-case form changes
 * byte length. Each case's name becomes the test name.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen/chat/catalogue.h"

namespace quen::chat {
namespace {

struct MentionCase {
  std::string name;
  std::string text;
  std::vector<Mention> expected;
};

// The empty name never matches. "İlker" lower-cases to more bytes, so it is skipped whenever
// matching is case-insensitive.
const std::vector<MentionCandidate> kMembers = {
    {"u-dev", "Dev", false}, {"u-devops", "DevOps", false}, {"u-claude", "Claude", true},
    {"u-empty", "", false},  {"u-ana", "Ana María", false}, {"u-upper", "İlker", false}};

class MentionRecognition : public ::testing::TestWithParam<MentionCase> {};

TEST_P(MentionRecognition, FindsMentions) {
  EXPECT_EQ(recognise_mentions(GetParam().text, kMembers), GetParam().expected);
}

// Each expected mention is: user, byte offset of '@', byte length including '@', agent flag. "@ana
// maría" is 11 bytes because í takes two.
INSTANTIATE_TEST_SUITE_P(
    Cases, MentionRecognition,
    ::testing::ValuesIn(std::vector<MentionCase>{
        {"LongestNameWins", "hi @devops!", {{"u-devops", 3, 7, false}}},
        {"LongerWordIsNoMention", "@devopsy", {}},
        {"UnderscoreEndsTheName", "@dev_x", {{"u-dev", 0, 4, false}}},
        {"AfterALetterNothing", "mail@dev", {}},
        {"AfterALineBreak", "ok\n@Dev", {{"u-dev", 3, 4, false}}},
        {"AgentFlagCarried", "@claude please", {{"u-claude", 0, 7, true}}},
        {"NamesWithSpaces", "cc @ana maría.", {{"u-ana", 3, 11, false}}},
        {"SeveralInTextOrder",
         "@Dev and @Claude",
         {{"u-dev", 0, 4, false}, {"u-claude", 9, 7, true}}},
        {"EmptyNameNeverMatches", "@ hello", {}},
        {"LowerCaseChangesLengthCaseSensitive", "İ @dev", {}},
        {"LowerCaseChangesLengthExactName", "İ @Dev", {{"u-dev", 3, 4, false}}},
        {"MemberWhoseNameChangesLengthSkipped", "@ilker", {}},
        {"DoubleAt", "@@Dev", {}},
        {"DigitAfterNameBlocks", "@Dev2", {}},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quen::chat
