/*
 * Derives values from a provider profile: the label, or the id when the label is empty; the
 * descriptor whose id matches the selected model, or null; and the key header, defaulting by
 * dialect.
 */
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

std::string ProviderProfile::effective_key_header() const {
  if (key_header) return *key_header;
  return dialect == WireDialect::Messages ? "x-api-key" : "authorization";
}

}  // namespace quen::model
