// The document loop: re-asking for the document, giving up after the await time, and what a
// snapshot changes.
#include <gtest/gtest.h>

#include "quen/agent/document_mode.h"
#include "session_fixture.h"

namespace quen::agent {
namespace {

// On the fixture's clock each idle tick waits exactly once, for the whole `kTick`, so ten ticks
// advance the clock by ten ticks.
TEST_F(SessionFixture, AnIdleDocumentLoopWakesOncePerTick) {
  sent();  // hello
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(tick(*session, kTick).has_value());
  EXPECT_EQ(clock.waits(), 10u);
  EXPECT_EQ(clock.now() - Instant{}, 10 * kTick);
}

// Counts only `DocumentRequest` room messages among the frames sent after the hello was drained.
TEST_F(SessionFixture, TheDocumentIsAskedForAgainEvery750Milliseconds) {
  sent();  // hello
  // Ticks start at 0, 0.1, ..., 1.6 s.
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(tick(*session, kTick).has_value());
  int requests = 0;
  for (const auto& frame : sent()) {
    const auto* message = std::get_if<collab::SendRoomMessage>(&frame);
    if (message && std::holds_alternative<collab::DocumentRequest>(message->body)) ++requests;
  }
  EXPECT_EQ(requests, 2);  // at 0.8 s and 1.6 s (the first tick that finds 750 ms passed)
}

// With no peer answering, the loop ends with the exact give-up text, shortly after the fixture's
// await time.
TEST_F(SessionFixture, TheLoopGivesUpAfterTheAwaitTimeWithTheExactText) {
  const Instant start = clock.now();
  auto ended = run_document_mode(*session);
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error().message(), document_give_up_message(session->config()));
  EXPECT_GE(clock.now() - start, 1500ms);
  EXPECT_LT(clock.now() - start, 1700ms);
}

TEST_F(SessionFixture, ASnapshotStopsTheReAsking) {
  deliver(collab::RoomDelivery{
      kPeer, "room", collab::DocumentState{collab::DocumentState::Kind::Snapshot, {1, 2}}});
  ASSERT_TRUE(tick(*session, kTick).has_value());
  EXPECT_TRUE(session->has_primary_document());
  // Drains the frames sent so far, so that only frames from the next ten ticks are checked.
  sent();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(tick(*session, kTick).has_value());
  // Once a primary document is held, no further requests are sent.
  EXPECT_TRUE(sent().empty());
}

TEST(DocumentGiveUp, TextNamesWholeSecondsQuotedAppAndRecord) {
  SessionConfig c = config();
  EXPECT_EQ(document_give_up_message(c),
            "no participant answered with a document in 1s. Announced "
            "app=\"so.quen.word-processor\" room=67e55044-10b1-426f-9247-bb680e5fe0c8 and no "
            "record (an untitled document). The broker matches all three and drops what does not "
            "match, so if the app has a file open its record is `file:<path>` and this agent must "
            "be given the same one with --record.");
  // 999 ms truncates to "0s", and the record is quoted with its inner quotes escaped.
  c.await_document = 999ms;
  c.record = "file:/tmp/\"q\".md";
  const auto text = document_give_up_message(c);
  EXPECT_NE(text.find("in 0s."), std::string::npos);
  EXPECT_NE(text.find("and record \"file:/tmp/\\\"q\\\".md\"."), std::string::npos) << text;
}

}  // namespace
}  // namespace quen::agent
