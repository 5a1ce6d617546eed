#pragma once
// The small word-processor catalogue the planner's tests plan against: two document operations.

#include <string>
#include <utility>

#include "quen/agent/planning/catalogue.h"

namespace quen::agent::planner_test {

inline constexpr const char* kTable = "word-processor.document#insert-table";
inline constexpr const char* kZoom = "word-processor.document#zoom-in";

inline CatalogueEntry entry(std::string action_name, std::string action_label) {
  CatalogueEntry e;
  e.application = "word-processor";
  e.resource_id = "word-processor.document";
  e.action_name = std::move(action_name);
  e.resource_kind = "word_processor.document";
  e.resource_label = "Document";
  e.action_label = std::move(action_label);
  return e;
}

inline ActionCatalogue catalogue() {
  ActionCatalogue c;
  c.entries = {entry("insert-table", "Insert table"), entry("zoom-in", "Zoom in")};
  c.open_applications = {"word-processor"};
  return c;
}

}  // namespace quen::agent::planner_test
