#include "quen/model/provider_profile.h"

namespace quen::model {

std::string ProviderProfile::display_label() const { return label.empty() ? id : label; }

const ModelDescriptor* ProviderProfile::selected_descriptor() const {
  if (!selected_model) return nullptr;
  for (const auto& model : models) {
    if (model.id == *selected_model) return &model;
  }
  return nullptr;
}

}  // namespace quen::model
