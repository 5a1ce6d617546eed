#include "quen/model/provider_config.h"
#include "quen/model/testing/scoped_environment.h"
#include "quen/model/testing/scripted_model_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quen::model {
namespace {

constexpr const char* kFullConfig = R"({
  "active": "local",
  "profiles": [
    {"id": "hosted", "label": "Hosted", "endpoint": "https://models.example/v1",
     "tool_discovery": true, "model": "big", "models": ["big"],
     "credential": {"env": "QUEN_TEST_KEY"}},
    {"id": "local", "label": "This machine", "endpoint": "http://127.0.0.1:8080/v1",
     "dialect": "chat-completions", "tool_discovery": true, "model": "small",
     "models": [{"id": "small", "digest": "ab12", "verified": true}, {"id": "other"}],
     "local_analysis": true, "analysis_mode": "on-device",
     "credential": {"file": "/home/someone/.config/quen/local.key"},
     "key_header": "X-Service-Key", "headers": {"x-service-version": "2"},
     "token_limit_field": "max_completion_tokens", "require_tool_call": false}
  ]
})";

TEST(ProviderConfig, ReadsEveryFieldOfAProfile) {
  auto config = ProviderConfig::parse(kFullConfig);
  ASSERT_TRUE(config) << config.error().detailed();
  ASSERT_EQ(config->profiles().size(), 2u);
  const ProviderProfile* active = config->active_profile();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->id, "local");
  EXPECT_EQ(active->display_label(), "This machine");
  EXPECT_EQ(active->endpoint, "http://127.0.0.1:8080/v1");
  EXPECT_EQ(active->dialect, WireDialect::ChatCompletions);
  EXPECT_TRUE(active->discovery_negotiated);
  EXPECT_EQ(active->selected_model, "small");
  ASSERT_EQ(active->models.size(), 2u);
  EXPECT_EQ(active->models[0], (ModelDescriptor{"small", "ab12", true}));
  EXPECT_EQ(active->models[1], (ModelDescriptor{"other", std::nullopt, false}));
  EXPECT_EQ(active->selected_descriptor(), &active->models[0]);
  EXPECT_TRUE(active->local_analysis);
  EXPECT_EQ(active->analysis_mode, "on-device");
  EXPECT_EQ(active->credential, (CredentialSource{CredentialSource::Kind::File,
                                                  "/home/someone/.config/quen/local.key"}));
  EXPECT_EQ(active->key_header, "x-service-key");
  EXPECT_EQ(active->effective_key_header(), "x-service-key");
  ASSERT_EQ(active->headers.size(), 1u);
  EXPECT_EQ(active->headers[0].first, "x-service-version");
  EXPECT_EQ(active->token_limit_field, TokenLimitField::MaxCompletionTokens);
  EXPECT_FALSE(active->require_tool_call);

  const ProviderProfile& hosted = config->profiles()[0];
  EXPECT_EQ(hosted.dialect, WireDialect::Messages);
  EXPECT_EQ(hosted.credential,
            (CredentialSource{CredentialSource::Kind::Environment, "QUEN_TEST_KEY"}));
  // Without settings of its own a profile speaks as its dialect's services expect.
  EXPECT_EQ(hosted.key_header, std::nullopt);
  EXPECT_EQ(hosted.effective_key_header(), "x-api-key");
  EXPECT_EQ(hosted.token_limit_field, TokenLimitField::MaxTokens);
  EXPECT_TRUE(hosted.require_tool_call);
}

TEST(ProviderConfig, TheKeyHeaderDefaultsToTheDialectsOwn) {
  auto config = ProviderConfig::parse(R"({"profiles": [
    {"id": "m", "endpoint": "https://x/v1"},
    {"id": "c", "endpoint": "https://x/v1", "dialect": "chat-completions"},
    {"id": "b", "endpoint": "https://x/v1", "key_header": "Authorization"}]})");
  ASSERT_TRUE(config) << config.error().detailed();
  EXPECT_EQ(config->profiles()[0].effective_key_header(), "x-api-key");
  EXPECT_EQ(config->profiles()[1].effective_key_header(), "authorization");
  EXPECT_EQ(config->profiles()[2].effective_key_header(), "authorization");
}

TEST(ProviderConfig, ChoosesTheActiveProfile) {
  auto first = ProviderConfig::parse(
      R"({"profiles": [{"id": "a", "endpoint": "http://x/v1"}, {"id": "b", "endpoint": "http://y/v1"}]})");
  ASSERT_TRUE(first);
  ASSERT_NE(first->active_profile(), nullptr);
  EXPECT_EQ(first->active_profile()->id, "a");
  EXPECT_EQ(first->active_profile()->display_label(), "a");

  auto unknown = ProviderConfig::parse(
      R"({"active": "c", "profiles": [{"id": "a", "endpoint": "http://x/v1"}]})");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->active_profile(), nullptr);

  auto empty = ProviderConfig::parse("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->active_profile(), nullptr);
}

TEST(ProviderConfig, TheSelectedModelMustBeListed) {
  auto config = ProviderConfig::parse(
      R"({"profiles": [{"id": "a", "endpoint": "http://x/v1", "model": "m", "models": ["n"]}]})");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->active_profile()->selected_descriptor(), nullptr);
}

struct Refusal {
  const char* name;
  const char* text;
  const char* message_part;
};

class ProviderConfigRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ProviderConfigRefusal, RefusesTheFile) {
  auto config = ProviderConfig::parse(GetParam().text);
  ASSERT_FALSE(config);
  EXPECT_NE(config.error().detailed().find(GetParam().message_part), std::string::npos)
      << config.error().detailed();
  // A refused secret is never repeated back.
  EXPECT_EQ(config.error().detailed().find("sk-live-123"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderConfigRefusal,
    ::testing::Values(
        Refusal{"NotJson", "{\"profiles\": [", "malformed JSON"},
        Refusal{"NotAnObject", "[]", "must be a JSON object"},
        Refusal{"DuplicateMember", R"({"active": "a", "active": "b"})", "duplicate member"},
        Refusal{"KeyInProfile",
                R"({"profiles": [{"id": "a", "endpoint": "http://x", "api_key": "sk-live-123"}]})",
                "credential in the clear (`api_key`)"},
        Refusal{"KeyAtTopLevel", R"({"token": "sk-live-123"})", "credential in the clear"},
        Refusal{
            "KeyInCredential",
            R"({"profiles": [{"id": "a", "endpoint": "http://x", "credential": {"key": "sk-live-123"}}]})",
            "credential in the clear"},
        Refusal{
            "KeyInHeaders",
            R"({"profiles": [{"id": "a", "endpoint": "http://x", "headers": {"Authorization": "Bearer sk-live-123"}}]})",
            "would carry a credential in the clear"},
        Refusal{"KeyInUrl",
                R"({"profiles": [{"id": "a", "endpoint": "http://me:sk-live-123@x/v1"}]})",
                "carries a user name or password"},
        Refusal{"KeyInQuery",
                R"({"profiles": [{"id": "a", "endpoint": "https://x/v1?key=sk-live-123"}]})",
                "without a query or fragment"},
        Refusal{
            "HeaderInjection",
            R"({"profiles": [{"id": "a", "endpoint": "http://x", "headers": {"x-v": "1\r\nx-evil: 2"}}]})",
            "single-line string"},
        Refusal{
            "BothCredentialPlaces",
            R"({"profiles": [{"id": "a", "endpoint": "http://x", "credential": {"env": "A", "file": "/b"}}]})",
            "either `env` or `file`"},
        Refusal{"NoEndpoint", R"({"profiles": [{"id": "a"}]})", "endpoint must be a URL"},
        Refusal{"NotHttp", R"({"profiles": [{"id": "a", "endpoint": "ftp://x/v1"}]})",
                "http or https"},
        Refusal{"UnknownDialect",
                R"({"profiles": [{"id": "a", "endpoint": "http://x", "dialect": "grpc"}]})",
                "dialect must be"},
        Refusal{"WrongType",
                R"({"profiles": [{"id": "a", "endpoint": "http://x", "tool_discovery": "yes"}]})",
                "profiles[0].tool_discovery must be true or false"},
        Refusal{"UnknownTokenLimitField",
                R"({"profiles": [{"id": "a", "endpoint": "http://x", "dialect": "chat-completions",
                    "token_limit_field": "max_output_tokens"}]})",
                "token_limit_field must be \"max_tokens\" or \"max_completion_tokens\""},
        Refusal{"CompletionTokensInTheMessagesDialect",
                R"({"profiles": [{"id": "a", "endpoint": "http://x",
                    "token_limit_field": "max_completion_tokens"}]})",
                "needs the chat-completions dialect"},
        Refusal{"ToolCallSwitchNotABoolean",
                R"({"profiles": [{"id": "a", "endpoint": "http://x", "require_tool_call": "no"}]})",
                "profiles[0].require_tool_call must be true or false"},
        Refusal{
            "KeyInTheDialectsKeyHeader",
            R"({"profiles": [{"id": "a", "endpoint": "http://x", "headers": {"X-Api-Key": "sk-live-123"}}]})",
            "would carry a credential in the clear"},
        Refusal{
            "RepeatedId",
            R"({"profiles": [{"id": "a", "endpoint": "http://x"}, {"id": "a", "endpoint": "http://y"}]})",
            "repeats the id"}),
    [](const auto& info) { return info.param.name; });

using model::testing::ScopedEnvironment;

class ProviderConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quen-provider-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(const std::string& relative, const std::string& text) {
    auto path = dir_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path;
  }
  std::filesystem::path dir_;
  ScopedEnvironment env_;
};

TEST_F(ProviderConfigFiles, LooksInTheExplicitFileThenTheConfigDirectories) {
  env_.set(kProviderConfigVariable, (dir_ / "explicit.json").string());
  env_.set("XDG_CONFIG_HOME", (dir_ / "xdg").string());
  env_.set("HOME", (dir_ / "home").string());
  EXPECT_EQ(ProviderConfig::default_path(), dir_ / "explicit.json");
  env_.set(kProviderConfigVariable, std::nullopt);
  EXPECT_EQ(ProviderConfig::default_path(), dir_ / "xdg" / "quen" / "providers.json");
  env_.set("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(ProviderConfig::default_path(), dir_ / "home" / ".config" / "quen" / "providers.json");
  env_.set("HOME", std::nullopt);
  EXPECT_EQ(ProviderConfig::default_path(), std::nullopt);
}

TEST_F(ProviderConfigFiles, AMissingFileMeansNoModel) {
  env_.set(kProviderConfigVariable, (dir_ / "absent.json").string());
  auto loaded = ProviderConfig::load_file(dir_ / "absent.json");
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(*loaded);
  EXPECT_FALSE(ProviderConfig::load());
}

TEST_F(ProviderConfigFiles, AMalformedFileMeansNoModelAndNamesThePath) {
  auto path = write("bad.json", "{\"profiles\": 7}");
  env_.set(kProviderConfigVariable, path.string());
  EXPECT_FALSE(ProviderConfig::load());
  auto loaded = ProviderConfig::load_file(path);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().chain().front(), path.string());
  EXPECT_EQ(loaded.error().chain().back(), "profiles must be an array");
}

TEST_F(ProviderConfigFiles, ADirectoryIsNotAConfiguration) {
  env_.set(kProviderConfigVariable, dir_.string());
  EXPECT_FALSE(ProviderConfig::load());
}

TEST_F(ProviderConfigFiles, LoadsTheConfiguredFile) {
  auto path = write("xdg/quen/providers.json", kFullConfig);
  env_.set(kProviderConfigVariable, std::nullopt);
  env_.set("XDG_CONFIG_HOME", (dir_ / "xdg").string());
  auto config = ProviderConfig::load();
  ASSERT_TRUE(config);
  ASSERT_NE(config->active_profile(), nullptr);
  EXPECT_EQ(config->active_profile()->id, "local");
}

}  // namespace
}  // namespace quen::model

namespace quen::model {
namespace {

TEST(ProviderConfig, TheScriptedServicesConfigurationReadsBack) {
  for (auto dialect : {WireDialect::Messages, WireDialect::ChatCompletions}) {
    auto config = ProviderConfig::parse(
        model::testing::scripted_provider_config("http://127.0.0.1:5/v1", dialect));
    ASSERT_TRUE(config) << config.error().detailed();
    EXPECT_EQ(*config->active_profile(),
              model::testing::scripted_profile("http://127.0.0.1:5/v1", dialect));
  }
}

}  // namespace
}  // namespace quen::model
