#include "quen/agent/planning/catalogue.h"

#include <charconv>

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

namespace {

// Whether `id` is "{resource}#{action}" for this entry's resource and action.
bool names_resource_action(std::string_view id, const CatalogueEntry& entry) {
  return id.size() == entry.resource_id.size() + 1 + entry.action_name.size() &&
         id.starts_with(entry.resource_id) && id[entry.resource_id.size()] == '#' &&
         id.ends_with(entry.action_name);
}

// Whether `id` is the entry's operation id, as operation_id() writes it, without writing it:
// a catalogue is searched whole for every step.
bool is_operation_id(std::string_view id, const CatalogueEntry& entry) {
  switch (entry.transport.kind) {
    case Transport::Kind::Recipe:
      return id == entry.action_name;
    case Transport::Kind::Brokered: {
      constexpr std::string_view kBroker = "broker:";
      if (!id.starts_with(kBroker)) return false;
      id.remove_prefix(kBroker.size());
      char digits[24];
      auto written = std::to_chars(digits, digits + sizeof digits, entry.transport.provider);
      const std::string_view provider(digits, static_cast<size_t>(written.ptr - digits));
      if (!id.starts_with(provider) || id.size() <= provider.size() || id[provider.size()] != ':')
        return false;
      id.remove_prefix(provider.size() + 1);
      return names_resource_action(id, entry);
    }
    case Transport::Kind::Local:
      break;
  }
  return names_resource_action(id, entry);
}

}  // namespace

const CatalogueEntry* find_entry(std::span<const CatalogueEntry> entries, std::string_view id) {
  for (const auto& entry : entries) {
    if (is_operation_id(id, entry)) return &entry;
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
