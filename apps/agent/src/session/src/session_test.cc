#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "quen/agent/agent_session.h"
#include "quen/agent/live_catalogue.h"
#include "quen/collab/wire.h"
#include "session_fixture.h"

namespace quen::agent {
namespace {

using namespace std::chrono_literals;

// Records what it was asked to apply.
struct RecordingHandler : DocumentHandler {
  std::vector<uint8_t>* applied;
  explicit RecordingHandler(std::vector<uint8_t>* sink) : applied(sink) {}
  Result<bool> apply(AgentSession&, const collab::Route&, const collab::DocumentState& s) override {
    applied->push_back(s.bytes.at(0));
    return true;
  }
  Status serve_request(AgentSession&, const collab::Route&, std::string_view) override {
    return {};
  }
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
