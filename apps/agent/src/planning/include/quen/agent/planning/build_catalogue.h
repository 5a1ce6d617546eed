#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quen/actions/door.h"
#include "quen/actions/registry.h"
#include "quen/agent/planning/catalogue.h"
#include "quen/agent/planning/known_application.h"
#include "quen/collab/permission_context.h"

namespace quen::agent {

// One record of the broker's live action catalogue, as the session caches it. The session
// converts the wire record into this: the provider text as published, the namespace of the
// application the operation belongs to, and the operation its description converts to (none
// when it does not convert, which skips the record).
struct BrokeredRecord {
  std::string provider;
  std::string application;
  std::optional<actions::SurveyedOperation> operation;
};

// What an application's registry was built from, for a catalogue that keeps what it surveyed:
// registries built from equal sources publish the same operations and resources.
struct SourceKey {
  // The state of the document the registry reads (its heads, say).
  std::string state;
  // Resources a cache of the adapter's own shares with the registry: the same resources mean the
  // same survey. Held, so that nothing else takes their address while the key is kept.
  std::shared_ptr<const void> shared;
  friend bool operator==(const SourceKey&, const SourceKey&) = default;
};

// What one open application offers a catalogue, surveyed from its registry: its operations (a
// catalogue lists those its permission context allows) and its resources. Never changed once
// made, so catalogues share it.
struct ApplicationOffer {
  std::vector<CatalogueEntry> entries;  // in survey order
  std::vector<ResourceSummary> resources;
  // Whether the registry publishes any resource (an application without one can be opened).
  bool has_resources = false;
};

// Surveys the registry of application `namespace_name`.
ApplicationOffer survey_offer(const actions::ActionRegistry& registry,
                              std::string_view namespace_name);

// One application open in the room, with the registry its adapter built for this decision.
struct OpenApplication {
  std::string namespace_name;
  actions::ActionRegistry registry;
  // The content in the room it can be opened onto, if any.
  std::optional<std::string> openable_content;
  // What the registry was built from, when a catalogue may keep its survey for the next one.
  std::optional<SourceKey> source;
  // The survey of this application taken already, kept from an earlier catalogue whose registry
  // came from the same source; the registry is then not read (and may be left empty).
  std::shared_ptr<const ApplicationOffer> offer = nullptr;
};

// Asks an adapter for what an open replica publishes around `focus`. The adapter's row must be
// set (adapter_table_without_hooks() sets every row); empty hooks publish nothing.
OpenApplication open_application(const ApplicationAdapter& adapter, actions::DocumentRef document,
                                 const EditingFocus& focus);

// Everything one catalogue is assembled from.
struct CatalogueSources {
  std::span<const BrokeredRecord> broker_records;
  // In open-list order, the primary document's application first.
  std::span<const OpenApplication> open;
  const collab::PermissionContext& permissions;
  // True when there is a primary document: the three built-in recipes are then offered.
  bool primary_document = false;
};

// The operations on offer for one instruction: brokered entries, then the open applications'
// permitted operations (an operation the broker also publishes is listed once, as brokered),
// the recipes when there is a primary document, and a launcher per application not open with
// content. Also the open applications' resources and namespaces.
ActionCatalogue build_catalogue(const CatalogueSources& sources);

// The catalogue of a task run: the brokered entries alone.
ActionCatalogue build_task_catalogue(std::span<const BrokeredRecord> broker_records);

// The broker records that name a provider and an operation, as entries, in record order.
std::vector<CatalogueEntry> brokered_entries(std::span<const BrokeredRecord> broker_records);

// A provider text that is a decimal unsigned 64-bit number, with an optional leading "+".
std::optional<uint64_t> parse_provider_id(std::string_view provider);

// Whether the agent may perform an operation: opening the application for a launcher-shaped
// operation, otherwise the action on its resource's namespace at the contract's level.
bool permitted(const collab::PermissionContext& permissions, std::string_view resource_id,
               std::string_view action_name, actions::Permission permission);

// The built-in recipes as catalogue entries of the word processor, so that both planners can
// name them: each entry's operation id is the recipe's key.
std::vector<CatalogueEntry> recipe_entries();

// The local entry that opens application `application` (launchers' `value` parameter is present
// only when some open application offers content to open onto).
CatalogueEntry launcher_entry(const KnownApplication& application, bool content_on_offer);

}  // namespace quen::agent
