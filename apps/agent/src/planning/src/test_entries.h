#pragma once

// Small builders for catalogue entries in tests.

#include <string>
#include <utility>
#include <vector>

#include "quen/agent/planning/catalogue.h"

namespace quen::agent::testing_entries {

inline CatalogueEntry entry(std::string resource_id, std::string action_name,
                            std::string action_label, std::string resource_label = "Document",
                            std::string resource_kind = "word_processor.document") {
  CatalogueEntry e;
  e.transport = Transport::local();
  e.application = resource_id.substr(0, resource_id.find('.'));
  e.resource_id = std::move(resource_id);
  e.action_name = std::move(action_name);
  e.resource_kind = std::move(resource_kind);
  e.resource_label = std::move(resource_label);
  e.action_label = std::move(action_label);
  return e;
}

inline CatalogueEntry with_params(CatalogueEntry e, std::vector<actions::ActionParam> params) {
  e.params = std::move(params);
  return e;
}

inline CatalogueEntry brokered(CatalogueEntry e, uint64_t provider) {
  e.transport = Transport::brokered(provider);
  return e;
}

inline CatalogueEntry consuming(CatalogueEntry e) {
  e.params = {actions::ActionParam::required_text("value", "Content produced before")};
  e.input = actions::ActionInput{"content hash", true};
  return e;
}

inline CatalogueEntry confirming(CatalogueEntry e, actions::ConfirmationPolicy policy) {
  e.contract.confirmation = std::move(policy);
  return e;
}

inline actions::ActionParam text_param(std::string name, bool required = true) {
  return required ? actions::ActionParam::required_text(std::move(name), "Words to use")
                  : actions::ActionParam::optional_text(std::move(name), "Words to use");
}

}  // namespace quen::agent::testing_entries
