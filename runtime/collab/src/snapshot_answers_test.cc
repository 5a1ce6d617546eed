#include "quen/collab/snapshot_answers.h"

#include <gtest/gtest.h>

namespace quen::collab {
namespace {

using namespace std::chrono_literals;

const Uuid kAnswersRoom = *Uuid::parse("5b0e7c2a-91d4-4f3e-a6b8-0c2d4e6f8a1b");
const Route kWriterRoute{"so.quen.word-processor", std::nullopt, kAnswersRoom};
const Route kChatRoute{"so.quen.chat", std::nullopt, kAnswersRoom};

TEST(SnapshotAnswers, AFloodCostsOneAnswerNowAndOneWhenTheTimeIsUp) {
  SnapshotAnswers answers(2s);
  const Instant start{std::chrono::hours(1)};
  EXPECT_TRUE(answers.admit(kWriterRoute, "agent", "state-1", start));
  EXPECT_FALSE(answers.next_due());
  for (int i = 1; i <= 1000; ++i)
    EXPECT_FALSE(answers.admit(kWriterRoute, "agent", "state-1", start + i * 1ms));
  // The repeated requests are owed one answer, when the time is up.
  ASSERT_TRUE(answers.next_due());
  EXPECT_EQ(*answers.next_due(), start + 2s);
  EXPECT_TRUE(answers.take_due("state-1", start + 1s).empty());
  auto due = answers.take_due("state-1", start + 2s);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].route, kWriterRoute);
  EXPECT_EQ(due[0].name, "agent");
  EXPECT_FALSE(answers.next_due());
  EXPECT_TRUE(answers.take_due("state-1", start + 10s).empty());
}

TEST(SnapshotAnswers, OtherPeersAndNewStatesAreAnsweredAtOnce) {
  SnapshotAnswers answers(2s);
  const Instant start{std::chrono::hours(1)};
  EXPECT_TRUE(answers.admit(kWriterRoute, "agent", "state-1", start));
  // Another peer, by name or by route, is owed its own.
  EXPECT_TRUE(answers.admit(kWriterRoute, "person", "state-1", start + 1ms));
  EXPECT_TRUE(answers.admit(kChatRoute, "agent", "state-1", start + 1ms));
  // A new state goes to everyone again at once.
  EXPECT_TRUE(answers.admit(kWriterRoute, "agent", "state-2", start + 2ms));
  EXPECT_FALSE(answers.admit(kWriterRoute, "agent", "state-2", start + 3ms));
  // An owed answer whose state has changed meanwhile is due at once.
  EXPECT_EQ(answers.take_due("state-3", start + 4ms).size(), 1u);
}

TEST(SnapshotAnswers, ManyPeersAreRememberedWithinABound) {
  SnapshotAnswers answers(2s);
  const Instant start{std::chrono::hours(1)};
  for (int i = 0; i < 10000; ++i)
    EXPECT_TRUE(answers.admit(kWriterRoute, "peer-" + std::to_string(i), "state", start));
  // The most recent peers are still remembered.
  EXPECT_FALSE(answers.admit(kWriterRoute, "peer-9999", "state", start + 1s));
}

}  // namespace
}  // namespace quen::collab
