#include "quen/collab/snapshot_answers.h"

#include <gtest/gtest.h>

namespace quen::collab {
namespace {

using namespace std::chrono_literals;

const Uuid kAnswersRoom = *Uuid::parse("5b0e7c2a-91d4-4f3e-a6b8-0c2d4e6f8a1b");
const Route kWriterRoute{"so.quen.word-processor", std::nullopt, kAnswersRoom};
const Route kChatRoute{"so.quen.chat", std::nullopt, kAnswersRoom};

TEST(SnapshotAnswers, OnePerPeerPerStateUntilTheRepeatTimeHasPassed) {
  SnapshotAnswers answers(2s);
  const Instant start{};
  // A flood from one peer at one state costs one snapshot.
  EXPECT_TRUE(answers.admit(kWriterRoute, "agent", "state-1", start));
  for (int i = 1; i <= 1000; ++i)
    EXPECT_FALSE(answers.admit(kWriterRoute, "agent", "state-1", start + i * 1ms));
  // Another peer, by name or by route, is owed its own.
  EXPECT_TRUE(answers.admit(kWriterRoute, "person", "state-1", start + 1s));
  EXPECT_TRUE(answers.admit(kChatRoute, "agent", "state-1", start + 1s));
  // A new state is owed to everyone again, once.
  EXPECT_TRUE(answers.admit(kWriterRoute, "agent", "state-2", start + 1s));
  EXPECT_FALSE(answers.admit(kWriterRoute, "agent", "state-2", start + 1500ms));
  // A peer that lost what it got (it restarted) has it again after the repeat time.
  EXPECT_TRUE(answers.admit(kWriterRoute, "agent", "state-2", start + 3s));
  EXPECT_FALSE(answers.admit(kWriterRoute, "agent", "state-2", start + 4s));
}

TEST(SnapshotAnswers, ManyPeersAreRememberedWithinABound) {
  SnapshotAnswers answers(2s);
  const Instant start{};
  for (int i = 0; i < 10000; ++i)
    EXPECT_TRUE(answers.admit(kWriterRoute, "peer-" + std::to_string(i), "state", start));
  // The most recent peers are still remembered.
  EXPECT_FALSE(answers.admit(kWriterRoute, "peer-9999", "state", start + 1s));
}

}  // namespace
}  // namespace quen::collab
