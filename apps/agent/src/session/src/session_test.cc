#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "quen/agent/agent_session.h"
#include "quen/agent/document_mode.h"
#include "quen/agent/live_catalogue.h"
#include "quen/collab/wire.h"

namespace quen::agent {
namespace {

using namespace std::chrono_literals;

const Uuid kRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
const collab::Route kPeer{"so.quen.word-processor", std::nullopt, kRoom};

SessionConfig config() {
  SessionConfig c;
  c.app = "so.quen.word-processor";
  c.name = "Claude";
  c.room = kRoom;
  c.await_document = 1500ms;
  return c;
}

// A session on one end of a socketpair; the test plays the broker on the other end with a
// manual clock, so nothing here sleeps for real.
struct SessionFixture : ::testing::Test {
  SessionFixture() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    broker = std::make_unique<collab::FrameConnection>(fds[1]);
    auto manager = collab::CollaborationManager::for_route_from(
        collab::ConnectedSocket{fds[0]}, "so.quen.word-processor", kRoom, std::nullopt, "Claude",
        std::nullopt, "agent");
    session = AgentSession::over(config(), std::move(*manager), clock);
  }

  void deliver(const collab::CollabEvent& event) {
    broker->queue(collab::encode_event(event));
    ASSERT_TRUE(broker->flush_all(2s).has_value());
    // Let the bytes cross the socket before the session polls.
    ::usleep(2000);
  }

  std::vector<collab::ClientFrame> sent() {
    ::usleep(2000);
    std::vector<collab::ClientFrame> frames;
    for (auto& bytes : broker->receive().frames)
      frames.push_back(*collab::decode_client_frame(bytes));
    return frames;
  }

  static collab::CollabEvent changes(uint8_t tag) {
    return collab::RoomDelivery{kPeer, "room",
                                collab::DocumentState{collab::DocumentState::Kind::Changes, {tag}}};
  }
  static collab::CollabEvent refusal(uint64_t number) {
    return collab::CatalogueRefusal{number, "no"};
  }

  ManualClock clock;
  std::unique_ptr<collab::FrameConnection> broker;
  std::unique_ptr<AgentSession> session;
};

// Records what it was asked to apply.
struct RecordingHandler : DocumentHandler {
  std::vector<uint8_t>* applied;
  explicit RecordingHandler(std::vector<uint8_t>* sink) : applied(sink) {}
  Result<bool> apply(AgentSession&, const collab::Route&, const collab::DocumentState& s) override {
    applied->push_back(s.bytes.at(0));
    return true;
  }
  Status serve_request(AgentSession&, const collab::Route&) override { return {}; }
  bool has_primary_document() const override { return false; }
};

TEST_F(SessionFixture, NextEventWaitsOnTheSocketUntilTheTimeout) {
  const Instant start = clock.now();
  auto none = session->next_event(100ms);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(clock.now() - start, 100ms);
  // One wait for the whole timeout: a quiet socket does not wake the agent in between.
  EXPECT_EQ(clock.waits(), 1u);

  deliver(refusal(1));
  deliver(refusal(2));
  auto first = session->next_event(100ms);
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_EQ((*first)->get<collab::CatalogueRefusal>()->request_number, 1u);
  auto second = session->next_event(0ms);
  EXPECT_EQ((*second)->get<collab::CatalogueRefusal>()->request_number, 2u);
  // What had arrived was read without waiting and without the clock moving on.
  EXPECT_EQ(clock.now() - start, 100ms);
  EXPECT_EQ(clock.waits(), 1u);
}

TEST_F(SessionFixture, AnIdleDocumentLoopWakesOncePerTick) {
  sent();  // hello
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(tick(*session, kTick).has_value());
  EXPECT_EQ(clock.waits(), 10u);
  EXPECT_EQ(clock.now() - Instant{}, 10 * kTick);
}

TEST_F(SessionFixture, AnEventArrivingDuringAWaitEndsIt) {
  // The broker writes while the agent is about to wait: the wait sees the socket ready and
  // returns at once instead of sitting out its timeout.
  deliver(refusal(9));
  WatchedDescriptor socket = session->collab().readiness();
  EXPECT_TRUE(clock.wait_ready(std::span(&socket, 1), 10s));
  EXPECT_EQ(clock.now(), Instant{});
  auto event = session->next_event(10s);
  ASSERT_TRUE(event.has_value() && event->has_value());
  EXPECT_EQ((*event)->get<collab::CatalogueRefusal>()->request_number, 9u);
  EXPECT_EQ(clock.now(), Instant{});
}

TEST_F(SessionFixture, AnErrorEventBecomesAnError) {
  deliver(collab::ErrorEvent{"broker says no"});
  auto event = session->next_event(100ms);
  ASSERT_FALSE(event.has_value());
  EXPECT_EQ(event.error().message(), "broker says no");
}

TEST_F(SessionFixture, WaitingForAnAnswerAppliesMutationsAndPutsOtherEventsBackInOrder) {
  std::vector<uint8_t> applied;
  session->set_document_handler(std::make_unique<RecordingHandler>(&applied));
  session->events().push_back(refusal(100));  // already queued before the wait
  deliver(refusal(1));
  deliver(changes(7));
  deliver(refusal(2));
  deliver(refusal(42));  // the answer
  deliver(refusal(3));
  auto answer = session->wait_for_answer(clock.now() + 10s, [](const collab::CollabEvent& e) {
    const auto* r = e.get<collab::CatalogueRefusal>();
    return r && r->request_number == 42;
  });
  ASSERT_TRUE(answer.has_value() && answer->has_value());
  EXPECT_EQ(applied, std::vector<uint8_t>{7});
  std::vector<uint64_t> rest;
  while (auto event = session->next_event(0ms)) {
    if (!*event) break;
    rest.push_back((*event)->get<collab::CatalogueRefusal>()->request_number);
  }
  EXPECT_EQ(rest, (std::vector<uint64_t>{100, 1, 2, 3}));
}

TEST_F(SessionFixture, WaitingForAnAnswerThatNeverComesEndsAtTheDeadline) {
  deliver(refusal(1));
  const Instant start = clock.now();
  auto answer =
      session->wait_for_answer(start + 10s, [](const collab::CollabEvent&) { return false; });
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->has_value());
  EXPECT_GE(clock.now() - start, 10s);
  EXPECT_EQ(session->events().size(), 1u);
}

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
  sent();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(tick(*session, kTick).has_value());
  EXPECT_TRUE(sent().empty());
}

collab::ActionRecord action(const std::string& name) {
  collab::ActionRecord record;
  record.resource_id = "chat.channel:general";
  record.action_name = name;
  return record;
}

TEST_F(SessionFixture, RefreshingPagesThroughContinuationsAndStartsOverWhenTold) {
  std::vector<uint8_t> applied;
  session->set_document_handler(std::make_unique<RecordingHandler>(&applied));
  // The answers are queued up front: request numbers are 1, 2, 3, 4 in order.
  deliver(collab::CatalogueAnswer{1, {action("a")}, false, "p2", false});
  deliver(changes(5));                                                 // applied while waiting
  deliver(refusal(77));                                                // someone else's; put back
  deliver(collab::CatalogueAnswer{2, {}, false, std::nullopt, true});  // start over
  deliver(collab::CatalogueAnswer{3, {action("b")}, false, "p2", false});
  deliver(collab::CatalogueAnswer{4, {action("c")}, true, std::nullopt, false});
  sent();  // hello

  ASSERT_TRUE(refresh_live_catalogue(*session).has_value());
  std::vector<std::string> names;
  for (const auto& record : session->live_catalogue().actions) names.push_back(record.action_name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(session->live_catalogue().last_fetch, clock.now());
  EXPECT_EQ(applied, std::vector<uint8_t>{5});
  EXPECT_EQ(session->events().size(), 1u);

  std::vector<std::optional<std::string>> tokens;
  for (const auto& frame : sent()) {
    if (const auto* request = std::get_if<collab::CatalogueRequest>(&frame)) {
      tokens.push_back(request->continuation);
    }
  }
  EXPECT_EQ(tokens,
            (std::vector<std::optional<std::string>>{std::nullopt, "p2", std::nullopt, "p2"}));
  EXPECT_EQ(session->next_request_number(), 5u);
}

TEST_F(SessionFixture, ARefusalOrSilenceKeepsThePreviousCatalogue) {
  session->set_live_catalogue({action("kept")}, clock.now());
  const Instant fetched = clock.now();
  clock.advance(2s);
  ASSERT_TRUE(live_catalogue_due(*session));
  deliver(collab::CatalogueRefusal{1, "closed"});
  ASSERT_TRUE(refresh_live_catalogue(*session).has_value());
  const Instant before_silence = clock.now();
  ASSERT_TRUE(refresh_live_catalogue(*session).has_value());  // nobody answers request 2
  EXPECT_GE(clock.now() - before_silence, kBrokerAnswerTimeout);
  ASSERT_EQ(session->live_catalogue().actions.size(), 1u);
  EXPECT_EQ(session->live_catalogue().actions[0].action_name, "kept");
  EXPECT_EQ(session->live_catalogue().last_fetch, fetched);
}

TEST_F(SessionFixture, RequestNumbersStartAtOneAndGrow) {
  EXPECT_EQ(session->next_request_number(), 1u);
  EXPECT_EQ(session->next_request_number(), 2u);
}

TEST(DocumentGiveUp, TextNamesWholeSecondsQuotedAppAndRecord) {
  SessionConfig c = config();
  EXPECT_EQ(document_give_up_message(c),
            "no participant answered with a document in 1s. Announced "
            "app=\"so.quen.word-processor\" room=67e55044-10b1-426f-9247-bb680e5fe0c8 and no "
            "record (an untitled document). The broker matches all three and drops what does not "
            "match, so if the app has a file open its record is `file:<path>` and this agent must "
            "be given the same one with --record.");
  c.await_document = 999ms;
  c.record = "file:/tmp/\"q\".md";
  const auto text = document_give_up_message(c);
  EXPECT_NE(text.find("in 0s."), std::string::npos);
  EXPECT_NE(text.find("and record \"file:/tmp/\\\"q\\\".md\"."), std::string::npos) << text;
}

TEST(EventQueue, PutBackGoesAheadOfWhatIsQueuedInOrder) {
  EventQueue queue;
  queue.push_back(collab::BarrierAck{3});
  queue.put_back_at_head({collab::BarrierAck{1}, collab::BarrierAck{2}});
  std::vector<uint64_t> order;
  while (auto event = queue.pop_front()) order.push_back(event->get<collab::BarrierAck>()->token);
  EXPECT_EQ(order, (std::vector<uint64_t>{1, 2, 3}));
}

}  // namespace
}  // namespace quen::agent
