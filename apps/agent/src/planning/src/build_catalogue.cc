#include "quen/agent/planning/build_catalogue.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <unordered_set>

#include <fmt/format.h>

#include "catalogue_assembly.h"
#include "quen/actions/remote.h"
#include "quen/actions/resource.h"
#include "quen/agent/planning/resolve_step.h"

namespace quen::agent {
namespace {

constexpr std::string_view kPrimaryNamespace = "word-processor";
constexpr std::string_view kLauncherPrompt = "The content to open it onto";

CatalogueEntry entry_from(actions::SurveyedOperation operation, Transport transport,
                          std::string application) {
  return CatalogueEntry{transport,
                        std::move(application),
                        std::move(operation.resource_id),
                        std::move(operation.action_name),
                        std::move(operation.resource_kind),
                        std::move(operation.resource_label),
                        std::move(operation.action_label),
                        std::move(operation.availability),
                        std::move(operation.contract),
                        std::move(operation.params),
                        std::move(operation.description),
                        std::move(operation.input)};
}

// A plain edit the agent makes itself, at the writing level.
actions::Contract agent_edit_contract() {
  return actions::Contract{actions::Permission::Write,
                           actions::Risk::Low,
                           actions::ConfirmationPolicy::none(),
                           actions::Retry::AtMostOnce,
                           false,
                           actions::Execution::immediate(),
                           actions::ResultKind::none()};
}

bool entry_permitted(const collab::PermissionContext& permissions, const CatalogueEntry& entry) {
  return permitted(permissions, entry.resource_id, entry.action_name, entry.contract.permission);
}

void add_resource_summaries(const actions::Resource& resource,
                            std::vector<ResourceSummary>& summaries) {
  ResourceSummary summary{resource.id, resource.kind, resource.label, {}};
  for (const auto& child : resource.children) {
    if (child.actions.empty()) summary.facts.push_back(child.label);
  }
  summaries.push_back(std::move(summary));
  for (const auto& child : resource.children) add_resource_summaries(child, summaries);
}

std::string merge_key(const CatalogueEntry& entry) {
  std::string key = entry.resource_id;
  key += '\0';
  key += entry.action_name;
  return key;
}

std::unordered_set<std::string> merge_keys(std::span<const CatalogueEntry> brokered) {
  std::unordered_set<std::string> keys;
  for (const auto& entry : brokered) keys.insert(merge_key(entry));
  return keys;
}

// A local operation the broker also publishes is listed once, as the brokered entry.
bool brokered_twin(const CatalogueEntry& entry,
                   const std::unordered_set<std::string>& brokered_keys) {
  return entry.transport.kind == Transport::Kind::Local && brokered_keys.contains(merge_key(entry));
}

bool open_with_content(std::span<const OpenApplication> open,
                       std::span<const std::shared_ptr<const ApplicationOffer>> offers,
                       std::string_view namespace_name) {
  auto it = std::ranges::find(open, namespace_name, &OpenApplication::namespace_name);
  return it != open.end() && offers[static_cast<size_t>(it - open.begin())]->has_resources;
}

// The action labels carry the words people use for each recipe, so the keyword planner finds
// them; the descriptions say what each does.
struct RecipeLabel {
  std::string_view key;
  std::string_view action_label;
};
constexpr RecipeLabel kRecipeLabels[] = {
    {"table", "Turn the bullets above into a table"},
    {"caption", "Add a caption under the first image"},
    {"heading", "Structure the draft: title and section headings"},
};

}  // namespace

std::optional<uint64_t> parse_provider_id(std::string_view provider) {
  if (provider.starts_with('+')) provider.remove_prefix(1);
  if (provider.empty()) return std::nullopt;
  if (!std::ranges::all_of(provider, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint64_t id = 0;
  auto [end, error] = std::from_chars(provider.data(), provider.data() + provider.size(), id);
  if (error != std::errc() || end != provider.data() + provider.size()) return std::nullopt;
  return id;
}

bool permitted(const collab::PermissionContext& permissions, std::string_view resource_id,
               std::string_view action_name, actions::Permission permission) {
  if (auto target = launcher_target(resource_id, action_name)) {
    return permissions.check({collab::PermissionRequest::OpenApplication{std::move(*target)}});
  }
  std::string_view namespace_name = resource_id.substr(0, resource_id.find('.'));
  return permissions.check({collab::PermissionRequest::PerformAction{
      std::string(namespace_name), std::string(action_name),
      static_cast<uint8_t>(actions::permission_level(permission))}});
}

std::vector<CatalogueEntry> brokered_entries(std::span<const BrokeredRecord> broker_records) {
  std::vector<CatalogueEntry> entries;
  for (const auto& record : broker_records) {
    std::optional<uint64_t> provider = parse_provider_id(record.provider);
    if (!provider && actions::remote::workspace_provider_room(record.provider)) provider = 0;
    if (!provider || !record.operation) continue;
    entries.push_back(
        entry_from(*record.operation, Transport::brokered(*provider), record.application));
  }
  return entries;
}

std::vector<CatalogueEntry> recipe_entries() {
  std::vector<CatalogueEntry> entries;
  for (const auto& recipe : kRecipes) {
    auto label = std::ranges::find(kRecipeLabels, recipe.key, &RecipeLabel::key);
    CatalogueEntry entry;
    entry.transport = Transport::recipe();
    entry.application = std::string(kPrimaryNamespace);
    entry.resource_id = "word-processor.document";
    entry.action_name = std::string(recipe.key);
    entry.resource_kind = "word_processor.document";
    entry.resource_label = "Document";
    entry.action_label = std::string(label->action_label);
    entry.availability = actions::Availability::yes();
    entry.contract = agent_edit_contract();
    entry.description = std::string(recipe.description);
    entries.push_back(std::move(entry));
  }
  return entries;
}

CatalogueEntry launcher_entry(const KnownApplication& application, bool content_on_offer) {
  CatalogueEntry entry;
  entry.transport = Transport::local();
  entry.application = std::string(application.namespace_name);
  entry.resource_id = fmt::format("{}.app", application.namespace_name);
  entry.action_name = "open";
  entry.resource_kind = std::string(kApplicationResourceKind);
  entry.resource_label = std::string(application.label);
  entry.action_label = fmt::format("open {}", application.label);
  entry.availability = actions::Availability::yes();
  entry.contract = agent_edit_contract();
  entry.description = fmt::format(
      "{} is not open in this room, so none of what it can do is here to be named yet. Opening "
      "it is what puts its own operations on this list.",
      application.label);
  if (content_on_offer) {
    entry.params.push_back(actions::ActionParam::required_param(
        std::string(actions::kContentArgument), actions::ParamType::Resource,
        std::string(kLauncherPrompt)));
    entry.input = actions::resource::derive_input(entry.params, kLauncherPrompt);
  }
  return entry;
}

OpenApplication open_application(const ApplicationAdapter& adapter, actions::DocumentRef document,
                                 const EditingFocus& focus) {
  OpenApplication open{std::string(adapter.application->namespace_name), {}, std::nullopt};
  if (adapter.hooks.registry) open.registry = adapter.hooks.registry(document, focus);
  if (adapter.hooks.openable_content)
    open.openable_content = adapter.hooks.openable_content(document);
  return open;
}

ApplicationOffer survey_offer(const actions::ActionRegistry& registry,
                              std::string_view namespace_name) {
  ApplicationOffer offer;
  for (auto& operation : actions::door::survey(registry)) {
    offer.entries.push_back(
        entry_from(std::move(operation), Transport::local(), std::string(namespace_name)));
  }
  for (const auto& resource : registry.resources()) {
    add_resource_summaries(resource, offer.resources);
  }
  offer.has_resources = !registry.resources().empty();
  return offer;
}

namespace assembly {

std::vector<std::shared_ptr<const ApplicationOffer>> offers_of(const CatalogueSources& sources) {
  std::vector<std::shared_ptr<const ApplicationOffer>> offers;
  offers.reserve(sources.open.size());
  for (const auto& application : sources.open) {
    offers.push_back(application.offer ? application.offer
                                       : std::make_shared<const ApplicationOffer>(survey_offer(
                                             application.registry, application.namespace_name)));
  }
  return offers;
}

std::vector<CatalogueEntry> local_part(const CatalogueSources& sources, size_t index,
                                       const ApplicationOffer& offer,
                                       const std::unordered_set<std::string>& brokered_keys) {
  std::vector<CatalogueEntry> local;
  if (sources.primary_document && sources.open[index].namespace_name == kPrimaryNamespace) {
    for (auto& recipe : recipe_entries()) {
      if (entry_permitted(sources.permissions, recipe)) local.push_back(std::move(recipe));
    }
  }
  local.reserve(local.size() + offer.entries.size());
  for (const auto& entry : offer.entries) {
    if (entry_permitted(sources.permissions, entry) && !brokered_twin(entry, brokered_keys)) {
      local.push_back(entry);
    }
  }
  return local;
}

ActionCatalogue assemble(const CatalogueSources& sources,
                         std::span<const std::shared_ptr<const ApplicationOffer>> offers,
                         CatalogueLayout& layout) {
  ActionCatalogue catalogue;
  catalogue.entries = brokered_entries(sources.broker_records);
  layout = CatalogueLayout{};
  layout.brokered = catalogue.entries.size();
  layout.brokered_keys = merge_keys(catalogue.entries);

  for (size_t i = 0; i < sources.open.size(); ++i) {
    auto local = local_part(sources, i, *offers[i], layout.brokered_keys);
    layout.entries.push_back(local.size());
    std::ranges::move(local, std::back_inserter(catalogue.entries));
  }

  const bool content_on_offer = std::ranges::any_of(
      sources.open, [](const OpenApplication& open) { return open.openable_content.has_value(); });
  for (const auto& known : known_applications()) {
    if (open_with_content(sources.open, offers, known.namespace_name)) continue;
    auto launcher = launcher_entry(known, content_on_offer);
    if (!brokered_twin(launcher, layout.brokered_keys)) {
      catalogue.entries.push_back(std::move(launcher));
    }
  }

  for (size_t i = 0; i < sources.open.size(); ++i) {
    const auto& resources = offers[i]->resources;
    catalogue.resources.insert(catalogue.resources.end(), resources.begin(), resources.end());
    layout.resources.push_back(resources.size());
    catalogue.open_applications.push_back(sources.open[i].namespace_name);
  }
  return catalogue;
}

}  // namespace assembly

ActionCatalogue build_catalogue(const CatalogueSources& sources) {
  CatalogueLayout layout;
  return assembly::assemble(sources, assembly::offers_of(sources), layout);
}

ActionCatalogue build_task_catalogue(std::span<const BrokeredRecord> broker_records) {
  ActionCatalogue catalogue;
  catalogue.entries = brokered_entries(broker_records);
  return catalogue;
}

}  // namespace quen::agent
