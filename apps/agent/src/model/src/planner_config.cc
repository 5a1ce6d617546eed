#include "quen/agent/model/planner_config.h"

namespace quen::agent {

std::optional<ModelProfile> model_profile_from(const model::ProviderProfile& provider) {
  const model::ModelDescriptor* selected = provider.selected_descriptor();
  if (selected == nullptr) return std::nullopt;
  return ModelProfile{provider.endpoint, provider.display_label(), provider.discovery_negotiated,
                      *selected, provider};
}

PlannerConfig planner_config_from(const model::ProviderProfile* active, Duration model_timeout,
                                  bool use_model) {
  PlannerConfig config;
  config.model_timeout = model_timeout;
  config.use_model = use_model;
  if (active != nullptr) config.profile = model_profile_from(*active);
  return config;
}

PlannerConfig planner_config_from(const std::optional<model::ProviderConfig>& providers,
                                  Duration model_timeout, bool use_model) {
  return planner_config_from(providers ? providers->active_profile() : nullptr, model_timeout,
                             use_model);
}

PlannerConfig load_planner_config(Duration model_timeout, bool use_model) {
  return planner_config_from(model::ProviderConfig::load(), model_timeout, use_model);
}

}  // namespace quen::agent
