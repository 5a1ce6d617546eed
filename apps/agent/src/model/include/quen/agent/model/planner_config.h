#pragma once

#include <optional>
#include <string>

#include "quen/base/clock.h"
#include "quen/model/provider_config.h"
#include "quen/model/provider_profile.h"

namespace quen::agent {

// The model the planner asks, taken from the active provider profile and the descriptor it
// selects.
struct ModelProfile {
  std::string endpoint;       // the service's base URL
  std::string display_label;  // the profile's label
  bool discovery_negotiated = false;
  model::ModelDescriptor model;
  // The whole profile, for the gateway: dialect, where the key is kept, extra headers.
  model::ProviderProfile provider;

  const std::string& model_id() const { return model.id; }
};

// Built once at start-up.
struct PlannerConfig {
  // Absent when no profile is active or its selected model is not among its models.
  std::optional<ModelProfile> profile;
  Duration model_timeout{};  // bounds the whole conversation
  bool use_model = true;     // false with --no-model
};

// The model profile of a provider profile: none when its selected model is not listed.
std::optional<ModelProfile> model_profile_from(const model::ProviderProfile& provider);

// The planner's settings from the loaded provider configuration (if any) and the command line.
PlannerConfig planner_config_from(const std::optional<model::ProviderConfig>& providers,
                                  Duration model_timeout, bool use_model);

// The same from an already chosen active profile (none when no provider is configured).
PlannerConfig planner_config_from(const model::ProviderProfile* active, Duration model_timeout,
                                  bool use_model);

// Loads the provider configuration from its usual place and builds the settings from it.
PlannerConfig load_planner_config(Duration model_timeout, bool use_model);

}  // namespace quen::agent
