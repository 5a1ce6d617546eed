#include "quen/agent/model/planner_config.h"

namespace quen::agent {

std::optional<ModelProfile> model_profile_from(const model::ProviderProfile& provider) {
  const model::ModelDescriptor* selected = provider.selected_descriptor();
  if (selected == nullptr) return std::nullopt;
  return ModelProfile{provider.endpoint, provider.display_label(), provider.discovery_negotiated,
                      *selected, provider};
}

PlannerConfig planner_config_from(const std::optional<model::ProviderConfig>& providers,
                                  Duration model_timeout, bool use_model) {
  PlannerConfig config;
  config.model_timeout = model_timeout;
  config.use_model = use_model;
  if (providers) {
    if (const model::ProviderProfile* active = providers->active_profile()) {
      config.profile = model_profile_from(*active);
    }
  }
  return config;
}

PlannerConfig load_planner_config(Duration model_timeout, bool use_model) {
  return planner_config_from(model::ProviderConfig::load(), model_timeout, use_model);
}

}  // namespace quen::agent
