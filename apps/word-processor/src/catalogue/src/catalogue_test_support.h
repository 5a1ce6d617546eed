#pragma once

// Helpers for catalogue tests: the resource tree printed one line per resource, and lookups.

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quen/actions/resource.h"
#include "quen/wp/action_json.h"

namespace quen::wp::testing {

// "{indent}{id} [{kind}] \"{label}\": op1 (\"label\"), op2 (\"label\")" for every resource,
// depth-first, two spaces of indent per level.
inline void print_tree(const actions::Resource& resource, int depth, std::string& out) {
  out += fmt::format("{}{} [{}] \"{}\":", std::string(depth * 2, ' '), resource.id, resource.kind,
                     resource.label);
  for (size_t i = 0; i < resource.actions.size(); ++i) {
    out += fmt::format("{} {} (\"{}\")", i == 0 ? "" : ",", resource.actions[i].name,
                       resource.actions[i].label);
  }
  out += "\n";
  for (const auto& child : resource.children) print_tree(child, depth + 1, out);
}

inline std::string listing(const std::vector<actions::Resource>& tree) {
  std::string out;
  for (const auto& resource : tree) print_tree(resource, 0, out);
  return out;
}

inline std::vector<std::string> action_names(const actions::Resource& resource) {
  std::vector<std::string> names;
  for (const auto& action : resource.actions) names.push_back(action.name);
  return names;
}

inline std::vector<std::string> child_ids(const actions::Resource& resource) {
  std::vector<std::string> ids;
  for (const auto& child : resource.children) ids.push_back(child.id);
  return ids;
}

inline std::vector<std::string> child_labels(const actions::Resource& resource) {
  std::vector<std::string> labels;
  for (const auto& child : resource.children) labels.push_back(child.label);
  return labels;
}

// The fixed record an operation carries, decoded.
inline std::optional<WordProcessorAction> fixed_record(const actions::ActionSpec& spec) {
  const auto* fixed = std::get_if<actions::FixedPayload>(&spec.payload);
  EXPECT_NE(fixed, nullptr) << spec.name;
  if (fixed == nullptr) return std::nullopt;
  auto record = parse_action(fixed->action.payload);
  EXPECT_TRUE(record.has_value()) << fixed->action.payload;
  if (!record) return std::nullopt;
  return std::move(*record);
}

// The window command an operation carries, decoded.
inline std::optional<WordProcessorOperation> window_operation(const actions::ActionSpec& spec) {
  const auto* command = std::get_if<actions::WindowCommand>(&spec.payload);
  EXPECT_NE(command, nullptr) << spec.name;
  if (command == nullptr) return std::nullopt;
  auto operation = parse_operation(command->command.payload);
  EXPECT_TRUE(operation.has_value()) << command->command.payload;
  if (!operation) return std::nullopt;
  return std::move(*operation);
}

}  // namespace quen::wp::testing
