#include "quen/agent/planning/known_application.h"

#include <algorithm>

namespace quen::agent {

const KnownApplication* find_known_application_by_namespace(std::string_view namespace_name) {
  auto it =
      std::ranges::find(kKnownApplications, namespace_name, &KnownApplication::namespace_name);
  return it == kKnownApplications.end() ? nullptr : &*it;
}

const KnownApplication* find_known_application_by_package(std::string_view package_id) {
  auto it = std::ranges::find(kKnownApplications, package_id, &KnownApplication::package_id);
  return it == kKnownApplications.end() ? nullptr : &*it;
}

AdapterTable adapter_table_without_hooks() {
  AdapterTable table;
  for (size_t i = 0; i < table.size(); ++i) table[i].application = &kKnownApplications[i];
  return table;
}

}  // namespace quen::agent
