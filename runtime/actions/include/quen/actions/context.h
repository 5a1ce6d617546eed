#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quen/base/error.h"
#include "quen/base/json.h"

namespace quen::actions {

struct ActionApp {
  std::string id;
  std::string label;
  friend bool operator==(const ActionApp&, const ActionApp&) = default;
};
struct ActionResource {
  std::string id;
  std::string kind;
  std::string label;
  friend bool operator==(const ActionResource&, const ActionResource&) = default;
};
struct ActionGroup {
  std::string id;
  std::string kind;
  std::string label;
  friend bool operator==(const ActionGroup&, const ActionGroup&) = default;
};
struct ActionFacet {
  std::string key;
  std::string value;
  friend bool operator==(const ActionFacet&, const ActionFacet&) = default;
};

// Why a run is acting: what it is called, on whose behalf, on what, for what purpose and as
// part of which group (an agent run, a task). Its change message labels the history entries
// the run writes.
struct ActionContext {
  std::string action_label;
  std::optional<ActionApp> app;
  std::optional<ActionResource> resource;
  std::optional<std::string> purpose;
  std::optional<ActionGroup> group;
  std::vector<ActionFacet> facets;

  ActionContext&& with_facet(std::string key, std::string value) &&;
  ActionContext& with_facet(std::string key, std::string value) &;
  std::optional<std::string> facet(std::string_view key) const;

  // "{action_label}", then ": {purpose}" when there is a purpose; an empty label gives the
  // purpose alone.
  std::string change_message() const;

  // Serialised form: {"action_label":..,"app":{"id","label"}|null,"resource":{"id","kind",
  // "label"}|null,"purpose":..|null,"group":{"id","kind","label"}|null,"facets":[{"key",
  // "value"}]}.
  Json to_json() const;
  static Result<ActionContext> from_json(const Json& value);
  static Result<ActionContext> parse(std::string_view text);

  friend bool operator==(const ActionContext&, const ActionContext&) = default;
};

namespace context {
// The text trimmed of white space, or none when nothing is left.
std::optional<std::string> nonempty(std::string_view text);
}  // namespace context

}  // namespace quen::actions
