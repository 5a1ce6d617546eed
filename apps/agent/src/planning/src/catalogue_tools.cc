#include <algorithm>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quen/actions/contract.h"
#include "quen/agent/planning/catalogue_tools.h"
#include "quen/agent/planning/known_application.h"
#include "quen/base/unicode.h"

namespace quen::agent {
namespace {

// A string member of the tool input; missing or any other JSON type counts as absent.
std::optional<std::string> text_input(const Json& input, std::string_view key) {
  if (!input.is_object()) return std::nullopt;
  auto it = input.find(key);
  if (it == input.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool is_application_resource(const CatalogueEntry& entry) {
  return entry.resource_kind == kApplicationResourceKind;
}

std::string application_label(std::string_view name) {
  if (const KnownApplication* known = find_known_application_by_namespace(name)) {
    return std::string(known->label);
  }
  return std::string(name);
}

std::string list_applications(const ActionCatalogue& catalogue, ConversationState& state) {
  std::set<std::string> names(catalogue.open_applications.begin(),
                              catalogue.open_applications.end());
  for (const auto& entry : catalogue.entries) names.insert(entry.application);
  for (const auto& known : known_applications()) names.insert(std::string(known.namespace_name));

  std::string reply;
  for (const std::string& name : names) {
    size_t count = 0;
    const CatalogueEntry* opener = nullptr;
    for (const auto& entry : catalogue.entries) {
      if (entry.application != name) continue;
      if (!is_application_resource(entry)) ++count;
      if (opener == nullptr && launcher_target(entry)) opener = &entry;
    }
    bool open = count > 0 || std::ranges::find(catalogue.open_applications, name) !=
                                 catalogue.open_applications.end();

    reply += fmt::format("{} ({}) — {}, exporting {} operation{}", application_label(name), name,
                         open ? "open" : "not open", count, count == 1 ? "" : "s");
    if (count > 0) {
      reply += fmt::format("; ask `list_operations` with application=\"{}\" for them", name);
    }
    if (opener != nullptr) {
      std::string id = operation_id(*opener);
      state.listed.insert(id);
      reply += open ? ". Nothing is open in it, so none of what it can do is here to be named yet"
                    : ". None of what it can do is here to be named yet";
      reply += fmt::format(" — opening it is what puts its operations on the list: `{}`", id);
      if (opener->consumes_content()) {
        reply +=
            ", which opens onto the content this room already denotes. Leave its argument null: "
            "that content is filled in from what is here";
      }
    } else if (!open) {
      reply += ", and there is no opening it from here";
    }
    reply += ".\n";
  }
  return reply;
}

std::vector<std::string> whitespace_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (size_t pos = 0; pos < text.size();) {
    size_t start = pos;
    char32_t c = unicode::decode_next(text, pos);
    if (unicode::is_white_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(text.substr(start, pos - start));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string searchable_text(const CatalogueEntry& entry) {
  return unicode::to_lower(fmt::format("{} {} {} {} {}", operation_id(entry), entry.action_label,
                                       entry.resource_label, entry.resource_kind,
                                       entry.description.value_or("")));
}

std::string list_operations(const Json& input, const ActionCatalogue& catalogue,
                            ConversationState& state) {
  const auto application = text_input(input, "application");
  const auto resource = text_input(input, "resource");
  const auto kind = text_input(input, "kind");
  auto search = text_input(input, "search");
  if (search) search = unicode::to_lower(*search);
  const std::vector<std::string> search_words =
      search ? whitespace_words(*search) : std::vector<std::string>{};

  std::vector<const CatalogueEntry*> matches;
  for (const auto& entry : catalogue.entries) {
    if (application && entry.application != *application) continue;
    if (resource && entry.resource_id != *resource) continue;
    if (kind && entry.resource_kind != *kind) continue;
    if (!search_words.empty()) {
      std::string text = searchable_text(entry);
      bool all = std::ranges::all_of(search_words, [&](const std::string& word) {
        return text.find(word) != std::string::npos;
      });
      if (!all) continue;
    }
    matches.push_back(&entry);
  }

  if (matches.empty()) {
    std::vector<std::string> filters;
    if (application) filters.push_back("application=" + *application);
    if (resource) filters.push_back("resource=" + *resource);
    if (kind) filters.push_back("kind=" + *kind);
    if (search) filters.push_back("search=" + *search);
    if (filters.empty()) {
      return "Nothing matches anything — this room exports nothing the agent may perform.";
    }
    return fmt::format("Nothing matches {}.", fmt::join(filters, ", "));
  }

  std::string reply;
  const std::string* previous_resource = nullptr;
  for (size_t i = 0; i < matches.size() && i < kListedOperationsCap; ++i) {
    const CatalogueEntry& entry = *matches[i];
    if (previous_resource == nullptr || *previous_resource != entry.resource_id) {
      reply += fmt::format("\n{} — {} ({})\n", entry.resource_id, entry.resource_label,
                           entry.resource_kind);
    }
    previous_resource = &entry.resource_id;
    std::string id = operation_id(entry);
    state.listed.insert(id);
    reply += fmt::format("  {} — {}", id, entry.action_label);
    if (!entry.availability.available) {
      reply += fmt::format("; currently unavailable: {}", entry.availability.detail);
    }
    if (entry.consumes_content()) {
      reply += "; takes what an earlier step produced, not words";
    } else if (!entry.params.empty()) {
      reply +=
          fmt::format("; takes {} structured argument{} (ask `describe_operation` for the schema)",
                      entry.params.size(), entry.params.size() == 1 ? "" : "s");
    }
    reply += "\n";
  }
  if (matches.size() > kListedOperationsCap) {
    reply += fmt::format(
        "\n… and {} more not listed. Ask again with a narrower application=, kind=, resource= or "
        "search= to reach them — they are not out of reach, only out of this reply.\n",
        matches.size() - kListedOperationsCap);
  }
  return reply;
}

std::string describe_parameter(const actions::ActionParam& param) {
  std::string line =
      fmt::format("    {}: {}{} — {}", param.name, actions::param_type_name(param.type),
                  param.required ? " (required)" : " (optional)", param.prompt);
  if (!param.choices.empty()) line += fmt::format("; choices: {}", fmt::join(param.choices, ", "));
  if (param.constraints) line += fmt::format("; constraints: {}", to_json_text(*param.constraints));
  return line + "\n";
}

std::string describe_operation(const Json& input, const ActionCatalogue& catalogue) {
  const auto id = text_input(input, "operation");
  if (!id) return "describe_operation needs an `operation`.";
  const CatalogueEntry* entry = find_entry(catalogue.entries, *id);
  if (entry == nullptr) return fmt::format("Nothing matches the operation {}.", *id);

  std::string reply =
      fmt::format("{}\n  does: {}\n  to: {} ({})\n  in: {}\n", *id, entry->action_label,
                  entry->resource_label, entry->resource_kind, entry->application);
  if (entry->description) {
    reply += fmt::format("  the application says: {}\n", *entry->description);
  }
  if (entry->availability.available) {
    reply += "  availability: available\n";
  } else {
    reply += fmt::format("  availability: unavailable ({}) — {}\n", entry->availability.reason,
                         entry->availability.detail);
  }
  const actions::Contract& contract = entry->contract;
  reply += fmt::format(
      "  contract: permission={}; risk={}; confirmation={}; retry={}; reversible={}; "
      "execution={}; result={}\n",
      actions::debug(contract.permission), actions::debug(contract.risk),
      actions::debug(contract.confirmation), actions::debug(contract.retry), contract.reversible,
      actions::debug(contract.execution), actions::debug(contract.result));

  if (entry->params.empty()) {
    reply += "  arguments: none. Pass {}.\n";
  } else {
    reply += "  structured arguments:\n";
    for (const auto& param : entry->params) reply += describe_parameter(param);
    reply += entry->consumes_content()
                 ? "  arguments: produced content, not words. It must be bound from the prior "
                   "step.\n"
                 : "  Pass one JSON object containing exactly the parameters above.\n";
  }

  auto summary = std::ranges::find(catalogue.resources, entry->resource_id, &ResourceSummary::id);
  if (summary != catalogue.resources.end()) {
    for (const auto& fact : summary->facts) {
      reply += fmt::format("  about {}: {}\n", entry->resource_label, fact);
    }
  }
  return reply;
}

}  // namespace

std::string run_tool(std::string_view name, const Json& input, const ActionCatalogue& catalogue,
                     ConversationState& state) {
  if (name == "list_applications") return list_applications(catalogue, state);
  if (name == "list_operations") return list_operations(input, catalogue, state);
  if (name == "describe_operation") return describe_operation(input, catalogue);
  return fmt::format("There is no tool called {}.", name);
}

}  // namespace quen::agent
