#include "quen/model/local_analysis.h"

#include <gtest/gtest.h>

#include <functional>

namespace quen::model {
namespace {

constexpr const char* kDigest64 =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

ProviderProfile ready_profile() {
  ProviderProfile profile;
  profile.id = "vision";
  profile.endpoint = "http://localhost:11434/v1";
  profile.local_analysis = true;
  profile.analysis_mode = kLocalAnalysisMode;
  profile.selected_model = "eyes";
  profile.models = {ModelDescriptor{"eyes", kDigest64, true}};
  return profile;
}

struct Case {
  const char* name;
  std::function<void(ProviderProfile&)> change;
  bool ready;
};

class LocalAnalysisReadiness : public ::testing::TestWithParam<Case> {};

TEST_P(LocalAnalysisReadiness, Decides) {
  auto profile = ready_profile();
  GetParam().change(profile);
  EXPECT_EQ(local_image_analysis_ready(profile), GetParam().ready);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalAnalysisReadiness,
    ::testing::Values(
        Case{"Ready", [](ProviderProfile&) {}, true},
        Case{"Loopback127", [](ProviderProfile& p) { p.endpoint = "https://127.8.9.1:99/"; }, true},
        Case{"LoopbackIpv6", [](ProviderProfile& p) { p.endpoint = "http://[::1]:8080"; }, true},
        Case{"PrivateNetwork", [](ProviderProfile& p) { p.endpoint = "http://192.168.1.5:8080"; },
             false},
        Case{"UserName", [](ProviderProfile& p) { p.endpoint = "http://me@localhost:8080"; },
             false},
        Case{"Password", [](ProviderProfile& p) { p.endpoint = "http://:pw@localhost:8080"; },
             false},
        Case{"NotHttp", [](ProviderProfile& p) { p.endpoint = "ftp://localhost/"; }, false},
        Case{"NotAUrl", [](ProviderProfile& p) { p.endpoint = "::"; }, false},
        Case{"NotLocalAnalysis", [](ProviderProfile& p) { p.local_analysis = false; }, false},
        Case{"OtherMode", [](ProviderProfile& p) { p.analysis_mode = "remote"; }, false},
        Case{"DoesDiscovery", [](ProviderProfile& p) { p.discovery_negotiated = true; }, false},
        Case{"NoSelectedModel", [](ProviderProfile& p) { p.selected_model.reset(); }, false},
        Case{"SelectedNotListed", [](ProviderProfile& p) { p.selected_model = "ears"; }, false},
        Case{"Unverified", [](ProviderProfile& p) { p.models[0].verified = false; }, false},
        Case{"NoDigest", [](ProviderProfile& p) { p.models[0].digest.reset(); }, false},
        Case{"UpperCaseDigest",
             [](ProviderProfile& p) {
               p.models[0].digest =
                   "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
             },
             false},
        Case{"SpacedDigest",
             [](ProviderProfile& p) { p.models[0].digest = std::string("  ") + kDigest64 + "\n"; },
             true},
        Case{"FortyCharacters",
             [](ProviderProfile& p) { p.models[0].digest = std::string(kDigest64).substr(0, 40); },
             true},
        Case{"FortyOneCharacters",
             [](ProviderProfile& p) { p.models[0].digest = std::string(kDigest64).substr(0, 41); },
             false}),
    [](const auto& info) { return info.param.name; });

TEST(LocalAnalysisReadiness, NeedsAConfigurationWithAnActiveProfile) {
  EXPECT_FALSE(local_image_analysis_ready(std::optional<ProviderConfig>()));
  auto config = ProviderConfig::parse(R"({"profiles": [{"id": "v",
      "endpoint": "http://127.0.0.1:1/v1", "local_analysis": true, "analysis_mode": "on-device",
      "model": "eyes", "models": [{"id": "eyes", "verified": true,
      "digest": "0123456789abcdef0123456789abcdef01234567"}]}]})");
  ASSERT_TRUE(config) << config.error().detailed();
  EXPECT_TRUE(local_image_analysis_ready(std::optional<ProviderConfig>(*config)));
}

}  // namespace
}  // namespace quen::model
