#include "quen/actions/context.h"

#include "quen/base/unicode.h"

namespace quen::actions {
namespace {

Result<std::string> member_text(const Json& object, const char* key, bool required) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    if (required) return fail("the action context has no `{}`", key);
    return std::string();
  }
  if (!it->is_string()) return fail("the action context's `{}` is not a text", key);
  return it->get<std::string>();
}

// Reads an optional member object whose members are all texts.
template <typename T>
Result<std::optional<T>> member_record(const Json& object, const char* key,
                                       std::initializer_list<std::string T::*> fields,
                                       std::initializer_list<const char*> names) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<T>();
  if (!it->is_object()) return fail("the action context's `{}` is not an object", key);
  T record;
  auto name = names.begin();
  for (auto field : fields) {
    auto text = member_text(*it, *name, true);
    if (!text) return std::unexpected(text.error().context(fmt::format("read `{}`", key)));
    record.*field = std::move(*text);
    ++name;
  }
  return std::optional<T>(std::move(record));
}

}  // namespace

ActionContext&& ActionContext::with_facet(std::string key, std::string value) && {
  facets.push_back({std::move(key), std::move(value)});
  return std::move(*this);
}

ActionContext& ActionContext::with_facet(std::string key, std::string value) & {
  facets.push_back({std::move(key), std::move(value)});
  return *this;
}

std::optional<std::string> ActionContext::facet(std::string_view key) const {
  for (const auto& facet : facets) {
    if (facet.key == key) return facet.value;
  }
  return std::nullopt;
}

std::string ActionContext::change_message() const {
  if (!purpose || purpose->empty()) return action_label;
  if (action_label.empty()) return *purpose;
  return action_label + ": " + *purpose;
}

Json ActionContext::to_json() const {
  Json out = Json::object();
  out["action_label"] = action_label;
  out["app"] = app ? Json{{"id", app->id}, {"label", app->label}} : Json(nullptr);
  out["resource"] =
      resource ? Json{{"id", resource->id}, {"kind", resource->kind}, {"label", resource->label}}
               : Json(nullptr);
  out["purpose"] = purpose ? Json(*purpose) : Json(nullptr);
  out["group"] = group ? Json{{"id", group->id}, {"kind", group->kind}, {"label", group->label}}
                       : Json(nullptr);
  Json facet_list = Json::array();
  for (const auto& facet : facets)
    facet_list.push_back({{"key", facet.key}, {"value", facet.value}});
  out["facets"] = std::move(facet_list);
  return out;
}

Result<ActionContext> ActionContext::from_json(const Json& value) {
  if (!value.is_object()) return fail("the action context is not a JSON object");
  ActionContext context;
  auto label = member_text(value, "action_label", true);
  if (!label) return std::unexpected(label.error());
  context.action_label = std::move(*label);

  auto app =
      member_record<ActionApp>(value, "app", {&ActionApp::id, &ActionApp::label}, {"id", "label"});
  if (!app) return std::unexpected(app.error());
  context.app = std::move(*app);
  auto resource = member_record<ActionResource>(
      value, "resource", {&ActionResource::id, &ActionResource::kind, &ActionResource::label},
      {"id", "kind", "label"});
  if (!resource) return std::unexpected(resource.error());
  context.resource = std::move(*resource);
  auto group = member_record<ActionGroup>(
      value, "group", {&ActionGroup::id, &ActionGroup::kind, &ActionGroup::label},
      {"id", "kind", "label"});
  if (!group) return std::unexpected(group.error());
  context.group = std::move(*group);

  auto purpose = value.find("purpose");
  if (purpose != value.end() && !purpose->is_null()) {
    if (!purpose->is_string()) return fail("the action context's `purpose` is not a text");
    context.purpose = purpose->get<std::string>();
  }
  auto facets = value.find("facets");
  if (facets != value.end() && !facets->is_null()) {
    if (!facets->is_array()) return fail("the action context's `facets` is not an array");
    for (const auto& facet : *facets) {
      if (!facet.is_object()) return fail("a facet of the action context is not an object");
      auto key = member_text(facet, "key", true);
      if (!key) return std::unexpected(key.error().context("read a facet"));
      auto text = member_text(facet, "value", true);
      if (!text) return std::unexpected(text.error().context("read a facet"));
      context.facets.push_back({std::move(*key), std::move(*text)});
    }
  }
  return context;
}

Result<ActionContext> ActionContext::parse(std::string_view text) {
  auto json = parse_json(text);
  if (!json) return std::unexpected(json.error());
  return from_json(*json);
}

namespace context {

std::optional<std::string> nonempty(std::string_view text) {
  std::string_view trimmed = unicode::trim(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace context
}  // namespace quen::actions
