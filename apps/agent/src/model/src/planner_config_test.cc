#include "quen/agent/model/planner_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quen/agent/model/model_planner.h"
#include "quen/agent/model/planner_failure.h"
#include "quen/base/log.h"
#include "quen/model/testing/scoped_environment.h"

namespace quen::agent {
namespace {

using namespace std::chrono_literals;

std::optional<model::ProviderConfig> providers(const char* text) {
  auto parsed = model::ProviderConfig::parse(text);
  EXPECT_TRUE(parsed) << parsed.error().detailed();
  return std::move(*parsed);
}

TEST(PlannerConfig, TakesTheActiveProfileAndItsSelectedModel) {
  auto config = planner_config_from(providers(R"({"active": "b", "profiles": [
      {"id": "a", "endpoint": "http://a/v1", "model": "x", "models": ["x"]},
      {"id": "b", "label": "Bee", "endpoint": "http://b/v1", "tool_discovery": true,
       "model": "y", "models": ["x", {"id": "y", "digest": "d", "verified": true}]}]})"),
                                    1500ms, true);
  ASSERT_TRUE(config.profile);
  EXPECT_EQ(config.profile->endpoint, "http://b/v1");
  EXPECT_EQ(config.profile->display_label, "Bee");
  EXPECT_TRUE(config.profile->discovery_negotiated);
  EXPECT_EQ(config.profile->model, (model::ModelDescriptor{"y", "d", true}));
  EXPECT_EQ(config.profile->model_id(), "y");
  EXPECT_EQ(config.model_timeout, 1500ms);
  EXPECT_TRUE(config.use_model);
}

TEST(PlannerConfig, NoProfileWithoutAListedSelectedModel) {
  EXPECT_FALSE(planner_config_from(std::nullopt, 1s, true).profile);
  EXPECT_FALSE(planner_config_from(providers(R"({"profiles": [
      {"id": "a", "endpoint": "http://a/v1", "model": "z", "models": ["x"]}]})"),
                                   1s, true)
                   .profile);
  EXPECT_FALSE(planner_config_from(providers(R"({"profiles": [
      {"id": "a", "endpoint": "http://a/v1", "models": ["x"]}]})"),
                                   1s, true)
                   .profile);
}

TEST(PlannerConfig, LoadsFromTheConfiguredFileAndNeedsTheKeyToBeLive) {
  auto dir = std::filesystem::temp_directory_path() /
             ("quen-planner-config-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = dir / "providers.json";
  std::ofstream(path) << R"({"profiles": [{"id": "a", "endpoint": "http://127.0.0.1:9/v1",
      "tool_discovery": true, "model": "m", "models": ["m"],
      "credential": {"env": "QUEN_TEST_PLANNER_KEY"}}]})";
  model::testing::ScopedEnvironment env;
  env.set(model::kProviderConfigVariable, path.string());
  env.set("QUEN_TEST_PLANNER_KEY", std::nullopt);

  auto config = load_planner_config(9s, true);
  ASSERT_TRUE(config.profile);
  EXPECT_FALSE(planner_live(config));  // configured, but the key is missing
  env.set("QUEN_TEST_PLANNER_KEY", "sk-test");
  EXPECT_TRUE(planner_live(config));
  EXPECT_FALSE(planner_live(load_planner_config(9s, false)));
  std::filesystem::remove_all(dir);
}

TEST(PlannerFailure, DecisionTexts) {
  EXPECT_EQ(decision_text(PlannerFailure::switched_off()), "switched off");
  EXPECT_EQ(decision_text(PlannerFailure::no_model()), "no api key");
  EXPECT_EQ(decision_text(PlannerFailure::failed("the call timed out")),
            "the call failed: the call timed out");
}

TEST(DeciderChoice, LogsTheStartUpLine) {
  log::install();
  PlannerConfig config;
  config.model_timeout = 9s;
  ::testing::internal::CaptureStderr();
  log_decider_choice(config, false);
  config.profile = model_profile_from(*providers(R"({"profiles": [
      {"id": "a", "endpoint": "http://a/v1", "model": "claude-opus-5", "models": ["claude-opus-5"]}]})")
                                           ->active_profile());
  log_decider_choice(config, true);
  auto logged = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("quen_agent::session: no model available; the keyword vocabulary chooses "
                        "live=false timeout_ms=9000\n"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("quen_agent::session: a model chooses from the app's exported actions "
                        "live=true model=claude-opus-5 timeout_ms=9000\n"),
            std::string::npos)
      << logged;
}

}  // namespace
}  // namespace quen::agent
