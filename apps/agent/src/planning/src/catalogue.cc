#include "quen/agent/planning/catalogue.h"

#include <fmt/format.h>

namespace quen::agent {

std::string operation_id(const CatalogueEntry& entry) {
  switch (entry.transport.kind) {
    case Transport::Kind::Brokered:
      return fmt::format("broker:{}:{}#{}", entry.transport.provider, entry.resource_id,
                         entry.action_name);
    case Transport::Kind::Recipe:
      return entry.action_name;
    case Transport::Kind::Local:
      break;
  }
  return fmt::format("{}#{}", entry.resource_id, entry.action_name);
}

const CatalogueEntry* find_entry(std::span<const CatalogueEntry> entries, std::string_view id) {
  for (const auto& entry : entries) {
    if (operation_id(entry) == id) return &entry;
  }
  return nullptr;
}

std::optional<std::string> launcher_target(std::string_view resource_id,
                                           std::string_view action_name) {
  if (action_name != "open") return std::nullopt;
  size_t dot = resource_id.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view head = resource_id.substr(0, dot);
  std::string_view tail = resource_id.substr(dot + 1);
  if (head == "app" && !tail.empty()) return std::string(tail);
  if (tail == "app" && !head.empty()) return std::string(head);
  return std::nullopt;
}

std::optional<std::string> launcher_target(const CatalogueEntry& entry) {
  return launcher_target(entry.resource_id, entry.action_name);
}

}  // namespace quen::agent
