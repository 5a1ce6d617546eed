#include "action_host.h"

#include <gtest/gtest.h>

namespace quen::broker {
namespace {

const Uuid kRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
const Uuid kOtherRoom = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

collab::ActionRecord record(std::string action) {
  collab::ActionRecord r;
  r.resource_id = "chat.channel:general";
  r.action_name = std::move(action);
  return r;
}

std::vector<collab::ActionRecord> records(int count, const std::string& prefix = "a") {
  std::vector<collab::ActionRecord> out;
  for (int i = 0; i < count; ++i) out.push_back(record(prefix + std::to_string(i)));
  return out;
}

struct ActionHostTest : ::testing::Test {
  ActionHost host{ActionHost::Options{2, std::nullopt}};
  Participant provider{7, {"so.quen.chat", std::nullopt, kRoom}, "chat", "room", {}};
  Participant agent{8, {"so.quen.word-processor", std::nullopt, kRoom}, "Claude", "agent", {}};
  Participant stranger{9, {"so.quen.chat", std::nullopt, kOtherRoom}, "far", "room", {}};
  ParticipantTable table{{7, provider}, {8, agent}, {9, stranger}};

  collab::CatalogueAnswer page(const Participant& who, std::optional<std::string> token) {
    auto event = host.answer_catalogue(who, {1, std::move(token)});
    EXPECT_NE(event.get<collab::CatalogueAnswer>(), nullptr);
    return *event.get<collab::CatalogueAnswer>();
  }
};

TEST_F(ActionHostTest, PagesCarryContinuationsUntilComplete) {
  ASSERT_FALSE(host.publish(provider, records(5)));
  std::vector<std::string> seen;
  std::optional<std::string> token;
  int pages = 0;
  while (true) {
    auto answer = page(agent, token);
    ++pages;
    for (const auto& r : answer.page) seen.push_back(r.action_name);
    EXPECT_FALSE(answer.start_over);
    if (answer.complete) {
      EXPECT_FALSE(answer.continuation);
      break;
    }
    ASSERT_TRUE(answer.continuation);
    token = answer.continuation;
  }
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4"}));
  // The broker stamps its own provider id on records that name none.
  EXPECT_EQ(page(agent, std::nullopt).page[0].provider, "7");
}

TEST_F(ActionHostTest, ACatalogueChangeBetweenPagesAsksToStartOver) {
  ASSERT_FALSE(host.publish(provider, records(3)));
  auto first = page(agent, std::nullopt);
  ASSERT_TRUE(first.continuation);
  ASSERT_FALSE(host.publish(provider, records(3, "b")));
  auto second = page(agent, first.continuation);
  EXPECT_TRUE(second.start_over);
  EXPECT_TRUE(second.page.empty());
  EXPECT_EQ(page(agent, std::nullopt).page[0].action_name, "b0");
}

TEST_F(ActionHostTest, EachRoomSeesOnlyItsOwnRecordsAndBadTokensAreRefused) {
  ASSERT_FALSE(host.publish(provider, records(1)));
  auto far = page(stranger, std::nullopt);
  EXPECT_TRUE(far.page.empty());
  EXPECT_TRUE(far.complete);
  auto refused = host.answer_catalogue(agent, {4, "not-a-token"});
  ASSERT_NE(refused.get<collab::CatalogueRefusal>(), nullptr);
  EXPECT_EQ(refused.get<collab::CatalogueRefusal>()->request_number, 4u);
}

TEST_F(ActionHostTest, AProviderCannotClaimAnotherProvidersText) {
  auto claimed = records(1);
  claimed[0].provider = "8";  // the agent's id
  EXPECT_TRUE(host.publish(provider, claimed));
  claimed[0].provider = "workspace";
  EXPECT_FALSE(host.publish(provider, claimed));
  Participant other{10, provider.route, "other", "room", {}};
  EXPECT_TRUE(host.publish(other, claimed));
}

TEST_F(ActionHostTest, ADepartedProvidersTextStaysItsOwn) {
  auto claimed = records(1);
  claimed[0].provider = "workspace";
  ASSERT_FALSE(host.publish(provider, claimed));
  host.forget(provider.id);
  Participant taker{10, provider.route, "chat", "room", {}};
  auto refusal = host.publish(taker, claimed);
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find("belongs to another participant"), std::string::npos);
  // The first publisher itself may publish it again.
  EXPECT_FALSE(host.publish(provider, claimed));
}

TEST_F(ActionHostTest, InvocationsAreForwardedFollowedAndCancelled) {
  ASSERT_FALSE(host.publish(provider, records(1)));
  const Uuid id = Uuid::v4();
  auto admission = host.invoke(agent, table, {id, "7", "chat.channel:general", "a0", "{}"});
  ASSERT_FALSE(admission.refusal) << *admission.refusal;
  ASSERT_EQ(admission.outbox.size(), 1u);
  EXPECT_EQ(admission.outbox[0].to, 7u);
  EXPECT_EQ(admission.outbox[0].event.get<collab::PerformInvocation>()->requester, "Claude");

  EXPECT_EQ(host.status(8, id), collab::InvocationStatus{collab::InvocationStatus::Running{}});
  // Nobody else may follow or cancel it, and only its provider may report on it.
  EXPECT_EQ(host.status(9, id), collab::InvocationStatus{collab::InvocationStatus::Unknown{}});
  EXPECT_TRUE(host.cancel(9, id).empty());
  EXPECT_FALSE(host.report(9, {id, {collab::InvocationStatus::Completed{"x"}}}));
  ASSERT_EQ(host.cancel(8, id).size(), 1u);

  EXPECT_TRUE(host.report(7, {id, {collab::InvocationStatus::Cancelled{"asked to"}}}));
  EXPECT_FALSE(host.report(7, {id, {collab::InvocationStatus::Completed{"late"}}}));
  EXPECT_EQ(host.status(8, id),
            collab::InvocationStatus{collab::InvocationStatus::Cancelled{"asked to"}});
  EXPECT_TRUE(host.cancel(8, id).empty());  // already over
}

TEST_F(ActionHostTest, InvocationRefusals) {
  ASSERT_FALSE(host.publish(provider, records(1)));
  const Uuid id = Uuid::v4();
  struct Case {
    Participant requester;
    collab::InvocationRequest request;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {agent, {Uuid::v4(), "99", "chat.channel:general", "a0", "{}"}, "no provider \"99\""},
      {agent, {Uuid::v4(), "7", "chat.channel:general", "nope", "{}"}, "does not publish"},
      {stranger, {Uuid::v4(), "7", "chat.channel:general", "a0", "{}"}, "does not publish"},
  };
  for (const auto& c : cases) {
    auto admission = host.invoke(c.requester, table, c.request);
    ASSERT_TRUE(admission.refusal) << c.expected;
    EXPECT_NE(admission.refusal->find(c.expected), std::string::npos) << *admission.refusal;
    EXPECT_TRUE(admission.outbox.empty());
  }
  ASSERT_FALSE(host.invoke(agent, table, {id, "7", "chat.channel:general", "a0", "{}"}).refusal);
  EXPECT_TRUE(host.invoke(agent, table, {id, "7", "chat.channel:general", "a0", "{}"}).refusal);
}

TEST_F(ActionHostTest, AProviderThatLeavesFailsItsRunningInvocationsAndWithdrawsItsRecords) {
  ASSERT_FALSE(host.publish(provider, records(2)));
  const Uuid id = Uuid::v4();
  ASSERT_FALSE(host.invoke(agent, table, {id, "7", "chat.channel:general", "a0", "{}"}).refusal);
  host.forget(7);
  EXPECT_EQ(
      host.status(8, id),
      collab::InvocationStatus{collab::InvocationStatus::Failed{"the provider left the room"}});
  EXPECT_EQ(host.record_count(), 0u);
}

TEST(ActionHostRefusal, EveryCatalogueRequestIsRefusedWhenConfigured) {
  ActionHost host{ActionHost::Options{2, "the host is closed"}};
  Participant agent{8, {"a", std::nullopt, kRoom}, "Claude", "agent", {}};
  auto event = host.answer_catalogue(agent, {3, std::nullopt});
  ASSERT_NE(event.get<collab::CatalogueRefusal>(), nullptr);
  EXPECT_EQ(event.get<collab::CatalogueRefusal>()->error, "the host is closed");
}

}  // namespace
}  // namespace quen::broker
