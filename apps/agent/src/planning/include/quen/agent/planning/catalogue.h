#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quen/actions/contract.h"
#include "quen/actions/param.h"
#include "quen/actions/spec.h"

namespace quen::agent {

// Where an operation runs: on the agent's own replica (local), on the participant that
// published it through the broker (brokered, with the provider's id), or inside the agent as one
// of its built-in document recipes (whose operation id is the recipe's key alone).
struct Transport {
  enum class Kind { Local, Brokered, Recipe };
  Kind kind = Kind::Local;
  uint64_t provider = 0;  // brokered only

  static Transport local() { return {}; }
  static Transport brokered(uint64_t provider_id) { return {Kind::Brokered, provider_id}; }
  static Transport recipe() { return {Kind::Recipe, 0}; }
  bool is_brokered() const { return kind == Kind::Brokered; }
  friend bool operator==(const Transport&, const Transport&) = default;
};

// One operation on offer for one decision.
struct CatalogueEntry {
  Transport transport;
  std::string application;  // the application's namespace, e.g. "word-processor"
  std::string resource_id;
  std::string action_name;
  std::string resource_kind;
  std::string resource_label;
  std::string action_label;
  actions::Availability availability;
  actions::Contract contract;
  std::vector<actions::ActionParam> params;
  std::optional<std::string> description;
  std::optional<actions::ActionInput> input;

  // True when the operation's argument is content an earlier step produced, not words.
  bool consumes_content() const { return input.has_value() && input->consumes_content; }
  friend bool operator==(const CatalogueEntry&, const CatalogueEntry&) = default;
};

// A resource of an open application, for the facts the catalogue tools print about it.
struct ResourceSummary {
  std::string id;
  std::string kind;
  std::string label;
  // The labels of its direct child resources that carry no operation, in order.
  std::vector<std::string> facts;
  friend bool operator==(const ResourceSummary&, const ResourceSummary&) = default;
};

// The operations on offer for one decision, in significant order: the first match wins.
struct ActionCatalogue {
  std::vector<CatalogueEntry> entries;
  std::vector<ResourceSummary> resources;
  // Namespaces of the applications open in the room, the primary document's first.
  std::vector<std::string> open_applications;
};

// The kind of every application resource a launcher acts on.
inline constexpr std::string_view kApplicationResourceKind = "applications.app";

// "{resource}#{action}" for a local entry, "broker:{provider}:{resource}#{action}" for a
// brokered one, the action name alone ("table") for a recipe.
std::string operation_id(const CatalogueEntry& entry);

// The first entry whose operation id equals `id` exactly.
const CatalogueEntry* find_entry(std::span<const CatalogueEntry> entries, std::string_view id);

// The application an "open" operation on an application resource opens: the resource id is
// "app.{name}" or "{name}.app" (split at the first dot), the name not empty.
std::optional<std::string> launcher_target(std::string_view resource_id,
                                           std::string_view action_name);
std::optional<std::string> launcher_target(const CatalogueEntry& entry);

}  // namespace quen::agent
