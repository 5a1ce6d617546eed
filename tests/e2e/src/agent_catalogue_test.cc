// The agent fetching the room's action catalogue once the document arrives.
#include <gtest/gtest.h>

#include "automerge/automerge.h"
#include "quen/collab/peer.h"
#include "quen/e2e/broker.h"
#include "quen/qdoc/model.h"

namespace quen::e2e {
namespace {

const Uuid kRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
const collab::Route kWriter{"so.quen.word-processor", std::nullopt, kRoom};
const collab::Route kChat{"so.quen.chat", std::nullopt, kRoom};

// An empty word-processor document, saved whole.
std::vector<uint8_t> empty_document() {
  auto doc = qdoc::model::new_document(automerge::ActorId::random());
  EXPECT_TRUE(doc.has_value());
  return doc->save();
}

// Plays the word-processor host: answers the agent's first document request with a snapshot.
void answer_document_request(Peer& host) {
  auto request = host.wait_for<collab::RoomDelivery>(
      [](const collab::RoomDelivery& d) {
        return std::holds_alternative<collab::DocumentRequest>(d.body);
      },
      10s);
  ASSERT_TRUE(request);
  ASSERT_TRUE(host.client().send_to_route(
      request->from,
      collab::DocumentState{collab::DocumentState::Kind::Snapshot, empty_document()}));
}

TEST(AgentCatalogue, ARelevantChangeFetchesEveryPageOfTheCatalogue) {
  auto broker = Broker::start({.page_size = 2});
  ASSERT_TRUE(broker);
  auto host = Peer::connect(*broker, kWriter, "host");
  auto provider = Peer::connect(*broker, kChat, "chat");
  ASSERT_TRUE(host && provider);
  std::vector<collab::ActionRecord> records(5);
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].resource_id = "chat.channel:general";
    records[i].action_name = "action-" + std::to_string(i);
  }
  ASSERT_TRUE(collab::peer::publish_actions(provider->client(), records));
  ASSERT_TRUE(provider->sync());

  auto agent = start_agent(*broker, kRoom, {"--await-document-ms", "0"});
  answer_document_request(*host);
  EXPECT_TRUE(agent->wait_for_stderr("fetched the action catalogue actions=5", 10s))
      << agent->stderr_text();
  agent->stop();
}

TEST(AgentCatalogue, ARefusedCatalogueIsOnlyAWarning) {
  auto broker = Broker::start({.refuse_catalogue = "the host is closed"});
  ASSERT_TRUE(broker);
  auto host = Peer::connect(*broker, kWriter, "host");
  ASSERT_TRUE(host);
  auto agent = start_agent(*broker, kRoom, {"--await-document-ms", "0"});
  answer_document_request(*host);
  EXPECT_TRUE(agent->wait_for_stderr(
      "WARN quen_agent::session: the action host refused the catalogue error=the host is closed",
      10s))
      << agent->stderr_text();
  EXPECT_TRUE(agent->running());
}

}  // namespace
}  // namespace quen::e2e
