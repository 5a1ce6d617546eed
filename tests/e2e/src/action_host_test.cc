// The broker's action host, driven by a provider and a requester as real participants.
#include <gtest/gtest.h>

#include "quen/e2e/broker.h"

namespace quen::e2e {
namespace {

const Uuid kRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
const collab::Route kChat{"so.quen.chat", std::nullopt, kRoom};
const collab::Route kWriter{"so.quen.word-processor", std::nullopt, kRoom};

std::vector<collab::ActionRecord> records(const std::string& prefix, int count) {
  std::vector<collab::ActionRecord> out;
  for (int i = 0; i < count; ++i) {
    collab::ActionRecord record;
    record.application = "chat";
    record.resource_id = "chat.channel:general";
    record.resource_kind = "chat.channel";
    record.action_name = prefix + std::to_string(i);
    record.description = "what " + record.action_name + " does";
    out.push_back(record);
  }
  return out;
}

struct ActionHostScenario : ::testing::Test {
  void SetUp() override {
    broker = Broker::start({.page_size = 2});
    ASSERT_TRUE(broker);
    provider = Peer::connect(*broker, kChat, "chat");
    requester = Peer::connect(*broker, kWriter, "Claude", "agent");
    ASSERT_TRUE(provider && requester);
  }

  std::optional<collab::CatalogueAnswer> page(std::optional<std::string> token) {
    const uint64_t number = next_number++;
    if (!requester->send(collab::CatalogueRequest{number, token})) return std::nullopt;
    return requester->wait_for<collab::CatalogueAnswer>(
        [&](const collab::CatalogueAnswer& a) { return a.request_number == number; });
  }

  std::unique_ptr<Broker> broker;
  std::unique_ptr<Peer> provider;
  std::unique_ptr<Peer> requester;
  uint64_t next_number = 1;
};

TEST_F(ActionHostScenario, TheCatalogueIsPagedWithContinuationsAndStartsOverWhenItChanges) {
  ASSERT_TRUE(provider->send(collab::PublishActions{records("a", 5)}));
  ASSERT_TRUE(provider->sync());

  auto first = page(std::nullopt);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->page.size(), 2u);
  EXPECT_FALSE(first->complete);
  ASSERT_TRUE(first->continuation);
  EXPECT_EQ(first->page[0].description, "what a0 does");
  const std::string provider_text = first->page[0].provider;
  EXPECT_FALSE(provider_text.empty());

  auto second = page(first->continuation);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->page[0].action_name, "a2");

  // The provider republishes between pages: the reader must start over.
  ASSERT_TRUE(provider->send(collab::PublishActions{records("b", 3)}));
  ASSERT_TRUE(provider->sync());
  auto stale = page(second->continuation);
  ASSERT_TRUE(stale);
  EXPECT_TRUE(stale->start_over);
  EXPECT_TRUE(stale->page.empty());

  std::vector<std::string> names;
  std::optional<std::string> token;
  for (int pages = 0; pages < 10; ++pages) {
    auto answer = page(token);
    ASSERT_TRUE(answer);
    for (const auto& record : answer->page) names.push_back(record.action_name);
    if (answer->complete) break;
    token = answer->continuation;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"b0", "b1", "b2"}));
}

TEST_F(ActionHostScenario, ABadContinuationIsRefused) {
  ASSERT_TRUE(requester->send(collab::CatalogueRequest{7, "forged"}));
  auto refusal = requester->wait_for<collab::CatalogueRefusal>();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->request_number, 7u);
}

TEST(ActionHostRefusing, ABrokerToldToRefuseRefusesEveryCatalogueRequest) {
  auto broker = Broker::start({.refuse_catalogue = "the catalogue is closed"});
  ASSERT_TRUE(broker);
  auto requester = Peer::connect(*broker, kWriter, "Claude", "agent");
  ASSERT_TRUE(requester);
  ASSERT_TRUE(requester->send(collab::CatalogueRequest{1, std::nullopt}));
  auto refusal = requester->wait_for<collab::CatalogueRefusal>();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->error, "the catalogue is closed");
}

TEST_F(ActionHostScenario, AnInvocationIsForwardedAndItsStatusFollowedToTheEnd) {
  ASSERT_TRUE(provider->send(collab::PublishActions{records("post-", 1)}));
  ASSERT_TRUE(provider->sync());
  auto catalogue = page(std::nullopt);
  ASSERT_TRUE(catalogue && catalogue->page.size() == 1);
  const std::string provider_text = catalogue->page[0].provider;

  const Uuid id = Uuid::v4();
  ASSERT_TRUE(requester->send(collab::InvocationRequest{id, provider_text, "chat.channel:general",
                                                        "post-0", R"({"text":"hi"})"}));
  auto admitted = requester->wait_for<collab::ActionHostAnswer>();
  ASSERT_TRUE(admitted);
  EXPECT_FALSE(admitted->refusal);
  EXPECT_FALSE(admitted->status.is_terminal());

  auto perform = provider->wait_for<collab::PerformInvocation>();
  ASSERT_TRUE(perform);
  EXPECT_EQ(perform->invocation, id);
  EXPECT_EQ(perform->arguments_json, R"({"text":"hi"})");
  EXPECT_EQ(perform->requester, "Claude");

  const auto poll = [&]() -> std::optional<collab::InvocationStatus> {
    if (!requester->send(collab::InvocationStatusRequest{id})) return std::nullopt;
    auto answer = requester->wait_for<collab::ActionHostAnswer>();
    if (!answer) return std::nullopt;
    return answer->status;
  };
  EXPECT_EQ(poll(), collab::InvocationStatus{collab::InvocationStatus::Running{}});
  ASSERT_TRUE(provider->send(
      collab::InvocationReport{id, {collab::InvocationStatus::Completed{"posted"}}}));
  ASSERT_TRUE(provider->sync());
  EXPECT_EQ(poll(), collab::InvocationStatus{collab::InvocationStatus::Completed{"posted"}});

  // An invocation the broker never saw.
  ASSERT_TRUE(requester->send(collab::InvocationStatusRequest{Uuid::v4()}));
  auto unknown = requester->wait_for<collab::ActionHostAnswer>();
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, collab::InvocationStatus{collab::InvocationStatus::Unknown{}});
}

TEST_F(ActionHostScenario, CancellingForwardsToTheProviderAndRefusalsNameWhy) {
  ASSERT_TRUE(provider->send(collab::PublishActions{records("slow-", 1)}));
  ASSERT_TRUE(provider->sync());
  const std::string provider_text = page(std::nullopt)->page.at(0).provider;

  ASSERT_TRUE(requester->send(
      collab::InvocationRequest{Uuid::v4(), provider_text, "chat.channel:general", "nope", "{}"}));
  auto refused = requester->wait_for<collab::ActionHostAnswer>();
  ASSERT_TRUE(refused && refused->refusal);
  EXPECT_NE(refused->refusal->find("does not publish chat.channel:general#nope"),
            std::string::npos);

  const Uuid id = Uuid::v4();
  ASSERT_TRUE(requester->send(
      collab::InvocationRequest{id, provider_text, "chat.channel:general", "slow-0", "{}"}));
  ASSERT_TRUE(requester->wait_for<collab::ActionHostAnswer>());
  ASSERT_TRUE(provider->wait_for<collab::PerformInvocation>());
  ASSERT_TRUE(requester->send(collab::InvocationCancelRequest{id}));
  auto cancel = provider->wait_for<collab::CancelInvocation>();
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->invocation, id);
  ASSERT_TRUE(provider->send(
      collab::InvocationReport{id, {collab::InvocationStatus::Cancelled{"asked to stop"}}}));
  ASSERT_TRUE(provider->sync());
  ASSERT_TRUE(requester->send(collab::InvocationStatusRequest{id}));
  auto status = requester->wait_for<collab::ActionHostAnswer>(
      [&](const collab::ActionHostAnswer& a) { return a.status.is_terminal(); });
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status,
            collab::InvocationStatus{collab::InvocationStatus::Cancelled{"asked to stop"}});
}

}  // namespace
}  // namespace quen::e2e
