#pragma once

// Small builders for catalogue entries in tests.

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quen/agent/planning/catalogue.h"
#include "quen/agent/planning/planned_step.h"
#include "quen/base/quoted.h"

namespace quen::agent {

// Readable failure messages for steps and rejections.
inline void PrintTo(const PlannedStep& step, std::ostream* os) {
  if (const auto* invoke = step.get<PlannedStep::Invoke>()) {
    *os << "Invoke(" << invoke->operation << ", " << invoke->arguments.dump() << ", confirmation "
        << static_cast<int>(invoke->confirmation.kind) << ")";
  } else if (const auto* cannot = step.get<PlannedStep::CannotDo>()) {
    *os << "CannotDo(" << quoted_text(cannot->text) << ")";
  } else {
    *os << (step.is<PlannedStep::Table>()     ? "Table"
            : step.is<PlannedStep::Caption>() ? "Caption"
                                              : "Heading");
  }
}
inline void PrintTo(const ResolvedStep& resolved, std::ostream* os) {
  PrintTo(resolved.step, os);
  *os << (resolved.consumes_content ? " consuming content" : "");
}
inline void PrintTo(const StepRejection& rejection, std::ostream* os) { *os << render(rejection); }

}  // namespace quen::agent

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

// A test-case value as a stable name for test listings: every character that is not an ASCII
// letter or digit becomes "_", so distinct texts stay distinct.
inline std::string case_label(std::string_view text) {
  if (text.empty()) return "empty";
  std::string label;
  for (char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    label += plain ? c : '_';
  }
  return label;
}

}  // namespace quen::agent::testing_entries
