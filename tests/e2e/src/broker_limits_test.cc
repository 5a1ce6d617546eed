// The broker against participants that would fool it or make it hold on to resources: silent
// connections, route floods, impostor agents, and providers taking over another's id.
#include <gtest/gtest.h>

#include <thread>

#include "quen/collab/wire.h"
#include "quen/e2e/broker.h"
#include "raw_client.h"

namespace quen::e2e {
namespace {

const Uuid kRoom = *Uuid::parse("3f9a2c61-5e0b-4d7a-8c14-92b7e6d0a5f3");
const Uuid kOtherRoom = *Uuid::parse("a41c7e2d-09b3-4f68-b5d2-6e8f1a3c7b90");
const collab::Route kWriter{"so.quen.word-processor", std::nullopt, kRoom};
const collab::Route kChat{"so.quen.chat", std::nullopt, kRoom};

TEST(BrokerLimits, AConnectionThatNeverSaysHelloIsClosedAtItsDeadline) {
  auto broker = Broker::start({.extra_args = {"--hello-deadline-ms", "300"}});
  ASSERT_TRUE(broker);
  RawClient silent(*broker);
  EXPECT_TRUE(silent.closed_by_broker(30s)) << broker->log();
  EXPECT_TRUE(broker->process().wait_for_stderr("it did not introduce itself in time", 10s));
  // Those who introduce themselves stay, however long they then wait.
  auto alice = Peer::connect(*broker, kWriter, "alice");
  auto bob = Peer::connect(*broker, kWriter, "bob");
  ASSERT_TRUE(alice && bob);
  std::this_thread::sleep_for(600ms);
  ASSERT_TRUE(alice->send(collab::DocumentState{collab::DocumentState::Kind::Changes, {1}}));
  auto heard = bob->wait_for<collab::RoomDelivery>(std::chrono::milliseconds(20s));
  ASSERT_TRUE(heard) << broker->log();
  EXPECT_EQ(heard->from_name, "alice");
}

TEST(BrokerLimits, AFloodOfJoinedRoutesIsCutOff) {
  auto broker = Broker::start({.log_level = "info"});
  ASSERT_TRUE(broker);
  RawClient flood(*broker);
  ASSERT_TRUE(flood.introduce(kWriter));
  std::vector<uint8_t> frames;
  for (int i = 0; i < 5000; ++i) {
    auto frame = collab::encode_client_frame(
        collab::JoinRoute{collab::Route{"app" + std::to_string(i), std::nullopt, kRoom}});
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  (void)flood.write_bytes(frames);  // the broker may close before it has read them all
  EXPECT_TRUE(flood.closed_by_broker(30s));
  EXPECT_TRUE(broker->process().wait_for_stderr("it joined more than 1024 routes", 10s))
      << broker->log();
}

TEST(BrokerLimits, SilentConnectionsMakeRoomForNewcomers) {
  auto broker = Broker::start({.log_level = "info", .extra_args = {"--awaiting-hello-limit", "8"}});
  ASSERT_TRUE(broker);
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 20; ++i) silent.push_back(std::make_unique<RawClient>(*broker));
  // The oldest silent connections were closed long before their deadline to let later ones in.
  EXPECT_TRUE(silent.front()->closed_by_broker(30s)) << broker->log();
  EXPECT_TRUE(broker->process().wait_for_stderr(
      "too many connections are waiting to introduce themselves", 10s));
  auto alice = Peer::connect(*broker, kWriter, "alice");
  auto bob = Peer::connect(*broker, kWriter, "bob");
  ASSERT_TRUE(alice && bob) << broker->log();
  ASSERT_TRUE(alice->send(collab::DocumentState{collab::DocumentState::Kind::Changes, {1}}));
  auto heard = bob->wait_for<collab::RoomDelivery>(std::chrono::milliseconds(20s));
  ASSERT_TRUE(heard) << broker->log();
  EXPECT_EQ(heard->from_name, "alice");
}

// Participants that each stay below their own limit but together leave too much unread are
// cut off, largest first; those that read keep being served.
TEST(BrokerLimits, UnreadEventsOfAllParticipantsTogetherAreCapped) {
  auto broker = Broker::start({.log_level = "info", .extra_args = {"--unread-limit-mib", "4"}});
  ASSERT_TRUE(broker);
  std::vector<std::unique_ptr<RawClient>> sleepers;
  for (int i = 0; i < 3; ++i) {
    sleepers.push_back(std::make_unique<RawClient>(*broker));
    ASSERT_TRUE(sleepers.back()->introduce(kWriter, "sleeper-" + std::to_string(i)));
  }
  auto alice = Peer::connect(*broker, kChat, "alice");
  auto bob = Peer::connect(*broker, kChat, "bob");
  ASSERT_TRUE(alice && bob);
  ASSERT_TRUE(bob->sync());
  const std::vector<uint8_t> mebibyte(1024 * 1024, 7);
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(alice->client().send_to_route(
        kWriter, collab::RoomMessage(
                     collab::DocumentState{collab::DocumentState::Kind::Changes, mebibyte})));
  }
  ASSERT_TRUE(alice->sync(30s)) << broker->log();
  EXPECT_TRUE(broker->process().wait_for_stderr("it stopped reading its events", 20s))
      << broker->log();
  EXPECT_TRUE(sleepers.front()->closed_by_broker(30s) || sleepers.back()->closed_by_broker(1s));
  ASSERT_TRUE(alice->send(collab::DocumentState{collab::DocumentState::Kind::Changes, {1}}));
  auto heard = bob->wait_for<collab::RoomDelivery>(std::chrono::milliseconds(20s));
  ASSERT_TRUE(heard) << broker->log();
  EXPECT_EQ(heard->from_name, "alice");
}

// Half-sent frames, each far below the frame limit, that together hold too much.
TEST(BrokerLimits, UnfinishedFramesOfAllParticipantsTogetherAreCapped) {
  auto broker = Broker::start({.log_level = "info", .extra_args = {"--unfinished-limit-mib", "2"}});
  ASSERT_TRUE(broker);
  std::vector<std::unique_ptr<RawClient>> half_senders;
  for (int i = 0; i < 2; ++i) {
    half_senders.push_back(std::make_unique<RawClient>(*broker));
    auto& sender = *half_senders.back();
    ASSERT_TRUE(sender.introduce(kWriter, "half-" + std::to_string(i)));
    // One segment of 8 MiB announced, 1.5 MiB of it sent.
    auto bytes = le32({0, 1024 * 1024});
    bytes.resize(bytes.size() + 1536 * 1024, 0);
    (void)sender.write_bytes(bytes);  // the broker may close before it has read them all
  }
  EXPECT_TRUE(broker->process().wait_for_stderr("too much of its frames is still unfinished", 20s))
      << broker->log();
  EXPECT_TRUE(half_senders.front()->closed_by_broker(30s) ||
              half_senders.back()->closed_by_broker(1s));
  auto alice = Peer::connect(*broker, kWriter, "alice");
  ASSERT_TRUE(alice && alice->sync()) << broker->log();
}

TEST(BrokerLimits, ASecondAgentOfTheSameNameInOneRoomIsRefused) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  auto first = Peer::connect(*broker, kWriter, "Claude", "agent");
  ASSERT_TRUE(first && first->sync());
  // The second is disconnected with the reason (its client may already fail to connect).
  auto second = Peer::connect(*broker, kWriter, "Claude", "agent");
  if (second) {
    auto events = second->drain(2s);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().is_error());
  }
  EXPECT_TRUE(
      broker->process().wait_for_stderr("an agent named Claude is already in this room", 10s))
      << broker->log();
  // The same name in another room, or for another kind of participant, is fine.
  auto elsewhere = Peer::connect(*broker, collab::Route{kWriter.app, std::nullopt, kOtherRoom},
                                 "Claude", "agent");
  auto person = Peer::connect(*broker, kWriter, "Claude", "room");
  ASSERT_TRUE(elsewhere && person);
  EXPECT_TRUE(elsewhere->sync());
  EXPECT_TRUE(person->sync());
  EXPECT_TRUE(first->sync());
}

TEST(BrokerLimits, ASecondAgentProcessOfTheSameNameStopsWithAClearError) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  auto first = start_agent(*broker, kRoom, {"--await-document-ms", "0"});
  ASSERT_TRUE(broker->process().wait_for_stderr("name=Claude kind=agent", 30s)) << broker->log();
  auto second = start_agent(*broker, kRoom, {"--await-document-ms", "0"});
  ASSERT_EQ(second->wait_for_exit(60s), 1) << second->stderr_text();
  EXPECT_NE(second->stderr_text().find("an agent named Claude is already in this room"),
            std::string::npos)
      << second->stderr_text();
  EXPECT_TRUE(first->running()) << first->stderr_text();
}

// The broker launched the room's agent (here a command that never connects): a participant
// that calls itself that agent gets none of its leases.
TEST(BrokerLimits, TaskLeasesGoOnlyToTheAgentTheBrokerLaunched) {
  auto broker = Broker::start({.launch = {"sleep", "120"}});
  ASSERT_TRUE(broker);
  auto impostor = Peer::connect(*broker, kWriter, "Claude", "agent");
  auto submitter = Peer::connect(*broker, kChat, "task-center");
  ASSERT_TRUE(impostor && submitter);
  ASSERT_TRUE(impostor->sync());
  ASSERT_TRUE(submitter->send(
      collab::TaskSubmit{1, "task-1", "Post the summary", R"({"purpose":"x"})", "Claude", false}));
  auto submitted = submitter->wait_for<collab::TaskSubmitted>(std::chrono::milliseconds(20s));
  ASSERT_TRUE(submitted);
  EXPECT_FALSE(submitted->refusal);
  ASSERT_TRUE(impostor->sync());
  for (const auto& event : impostor->drain(300ms))
    EXPECT_EQ(event.get<collab::TaskRunEvent>(), nullptr) << "the impostor got a lease";
}

// No agent is launched, but the broker was given a token: an agent started by hand that proves
// it gets the room's leases; one that calls itself the agent without it, or with a wrong one,
// gets none. The token is never logged.
TEST(BrokerLimits, TaskLeasesGoToTheAgentThatProvesTheBrokersToken) {
  const std::string token = "tok-5f2a9c71e3";
  auto broker = Broker::start({.env = {{"QUEN_BROKER_AGENT_TOKEN", token}}});
  ASSERT_TRUE(broker);
  auto submitter = Peer::connect(*broker, kChat, "task-center");
  ASSERT_TRUE(submitter);
  uint64_t request = 0;
  const auto submit = [&](const std::string& id) {
    ++request;
    EXPECT_TRUE(submitter->send(collab::TaskSubmit{request, id, "Post the summary",
                                                   R"({"purpose":"x"})", "Claude", false}));
    auto submitted = submitter->wait_for<collab::TaskSubmitted>(
        [&](const collab::TaskSubmitted& s) { return s.request_number == request; }, 20s);
    ASSERT_TRUE(submitted);
    EXPECT_FALSE(submitted->refusal);
  };
  for (std::optional<std::string> wrong :
       {std::optional<std::string>(), std::optional(token + "x")}) {
    SCOPED_TRACE(wrong ? "wrong token" : "no token");
    const size_t left = broker->process().count_in_stderr("a participant left");
    {
      auto impostor = Peer::connect(*broker, kWriter, "Claude", "agent", wrong);
      ASSERT_TRUE(impostor);
      submit("task-" + std::to_string(request + 1));
      ASSERT_TRUE(impostor->sync());
      for (const auto& event : impostor->drain(300ms))
        EXPECT_EQ(event.get<collab::TaskRunEvent>(), nullptr) << "the impostor got a lease";
    }
    // Gone before the next of that name arrives.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (broker->process().count_in_stderr("a participant left") == left) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << broker->log();
      std::this_thread::sleep_for(20ms);
    }
  }
  auto agent = Peer::connect(*broker, kWriter, "Claude", "agent", token);
  ASSERT_TRUE(agent);
  submit("task-proven");
  auto leased = agent->wait_for<collab::TaskRunEvent>(
      [](const collab::TaskRunEvent& run) { return run.envelope.id == "task-proven"; }, 20s);
  EXPECT_TRUE(leased) << broker->log();
  EXPECT_EQ(broker->log().find(token), std::string::npos);
}

// The agent program proves itself with the token in its environment.
TEST(BrokerLimits, TheAgentProgramProvesTheTokenFromItsEnvironment) {
  auto broker = Broker::start({.env = {{"QUEN_BROKER_AGENT_TOKEN", "tok-0c81d4"}}});
  ASSERT_TRUE(broker);
  auto agent = start_agent(*broker, kRoom, {"--task-runs"}, {{"QUEN_AGENT_TOKEN", "tok-0c81d4"}});
  EXPECT_TRUE(broker->process().wait_for_stderr("own_agent=true", 60s)) << broker->log();
  EXPECT_EQ(agent->stderr_text().find("tok-0c81d4"), std::string::npos);
  EXPECT_EQ(broker->log().find("tok-0c81d4"), std::string::npos);
}

TEST(BrokerLimits, ADepartedProvidersIdStaysItsOwn) {
  auto broker = Broker::start();
  ASSERT_TRUE(broker);
  collab::ActionRecord record;
  record.provider = "files";
  record.resource_id = "files.folder:shared";
  record.action_name = "read";
  {
    auto provider = Peer::connect(*broker, kChat, "files");
    ASSERT_TRUE(provider);
    ASSERT_TRUE(provider->send(collab::PublishActions{{record}}));
    ASSERT_TRUE(provider->sync());
  }
  ASSERT_TRUE(broker->process().wait_for_stderr("a participant left", 20s));
  auto taker = Peer::connect(*broker, kChat, "files");
  ASSERT_TRUE(taker);
  ASSERT_TRUE(taker->send(collab::PublishActions{{record}}));
  ASSERT_TRUE(taker->sync());
  EXPECT_TRUE(broker->process().wait_for_stderr("belongs to another participant", 10s))
      << broker->log();
}

}  // namespace
}  // namespace quen::e2e
