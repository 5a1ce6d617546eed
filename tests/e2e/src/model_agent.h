#pragma once

// An agent of a document room pointed at a scripted model service, for the scenarios where the
// model plans across the room's applications.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "document_room_test.h"
#include "quen/base/json.h"
#include "quen/e2e/broker.h"
#include "quen/model/testing/scripted_model_server.h"

namespace quen::e2e::document {

struct ModelAgent {
  std::unique_ptr<model::testing::ScriptedModelServer> server;
  std::unique_ptr<Process> agent;
};

// Starts a model service answering with `replies` in order, and an agent that plans with it once
// (`--once`, no pacing); the provider configuration is written into `dir`, its key read from
// the environment.
inline ModelAgent start_model_agent(DocumentRoom& room, const TempDir& dir,
                                    std::vector<model::testing::ScriptedReply> replies) {
  constexpr char kKeyVariable[] = "QUEN_E2E_MODEL_KEY";
  auto server =
      model::testing::ScriptedModelServer::start(model::WireDialect::Messages, std::move(replies));
  EXPECT_TRUE(server);
  if (!server) return {};
  Json config = Json::parse(
      model::testing::scripted_provider_config((*server)->endpoint(), (*server)->dialect()));
  config["profiles"][0]["credential"] = Json{{"env", kKeyVariable}};
  std::ofstream(dir / "providers.json") << to_json_text(config);
  auto agent = start_agent(
      room.broker(), room.room(), {"--pace-ms", "0", "--once"},
      {{"QUEN_PROVIDER_CONFIG", (dir / "providers.json").string()}, {kKeyVariable, "e2e-key"}});
  return {std::move(*server), std::move(agent)};
}

}  // namespace quen::e2e::document
