#include "quen/actions/args.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "json_kinds.h"

namespace quen::actions {
namespace {

std::unexpected<ArgError> refuse(std::string_view param, std::string message) {
  return std::unexpected(ArgError{std::string(param), std::move(message)});
}

std::string_view wanted(ParamType type) {
  switch (type) {
    case ParamType::Text:
      return "a text";
    case ParamType::Integer:
      return "an integer";
    case ParamType::Number:
      return "a number";
    case ParamType::Boolean:
      return "true or false";
    case ParamType::Object:
      return "an object";
    case ParamType::Array:
      return "an array";
    case ParamType::Resource:
      return "a resource id (a text)";
    case ParamType::Datetime:
      return "a date or date and time in ISO 8601 form";
    case ParamType::Secret:
      return "a text";
  }
  return "a text";
}

bool digits(std::string_view text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// "2026-12-13", "2026-12-13T18:30", "2026-12-13T18:30:45.5Z", "2026-12-13 18:30:45+01:00".
bool is_iso8601(std::string_view text) {
  if (!digits(text, 0, 4) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2) ||
      text[7] != '-' || !digits(text, 8, 2)) {
    return false;
  }
  if (text.size() == 10) return true;
  if ((text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits(text, 11, 2) ||
      text.size() < 16 || text[13] != ':' || !digits(text, 14, 2)) {
    return false;
  }
  size_t pos = 16;
  if (pos < text.size() && text[pos] == ':') {
    if (!digits(text, pos + 1, 2)) return false;
    pos += 3;
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      size_t start = pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
      if (pos == start) return false;
    }
  }
  if (pos == text.size()) return true;
  if ((text[pos] == 'Z' || text[pos] == 'z') && pos + 1 == text.size()) return true;
  if (text[pos] == '+' || text[pos] == '-') {
    return text.size() == pos + 6 && digits(text, pos + 1, 2) && text[pos + 3] == ':' &&
           digits(text, pos + 4, 2);
  }
  return false;
}

bool fits(ParamType type, const Json& value) {
  switch (type) {
    case ParamType::Text:
    case ParamType::Resource:
    case ParamType::Secret:
      return value.is_string();
    case ParamType::Datetime:
      return value.is_string() && is_iso8601(value.get_ref<const std::string&>());
    case ParamType::Integer:
      return is_integral(value);
    case ParamType::Number:
      return value.is_number();
    case ParamType::Boolean:
      return value.is_boolean();
    case ParamType::Object:
      return value.is_object();
    case ParamType::Array:
      return value.is_array();
  }
  return false;
}

std::string names_of(const std::vector<ActionParam>& params) {
  std::string names;
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) names += i + 1 == params.size() ? " and " : ", ";
    names += fmt::format("`{}`", params[i].name);
  }
  return names;
}

}  // namespace

ActionArgs::ActionArgs(Json values) : values_(std::move(values)) {
  if (!values_.is_object()) values_ = Json::object();
}

std::expected<ActionArgs, ArgError> ActionArgs::bind_json(const std::vector<ActionParam>& params,
                                                          const Json& arguments) {
  if (!arguments.is_object()) {
    return refuse("",
                  fmt::format("the arguments must be a JSON object, not {}", given_as(arguments)));
  }
  // A name nobody declared is refused rather than ignored: a misspelt argument would otherwise
  // silently fall back to its default.
  for (const auto& [name, value] : arguments.items()) {
    bool known = std::any_of(params.begin(), params.end(),
                             [&](const ActionParam& p) { return p.name == name; });
    if (known) continue;
    if (params.empty()) {
      return refuse(name, fmt::format("`{}` is not an argument of this operation, which takes "
                                      "no arguments",
                                      name));
    }
    return refuse(name, fmt::format("`{}` is not an argument of this operation, which takes {}",
                                    name, names_of(params)));
  }
  for (const auto& param : params) {
    auto it = arguments.find(param.name);
    if (it == arguments.end() || it->is_null()) {
      if (param.required) {
        return refuse(param.name, fmt::format("the argument `{}` is required", param.name));
      }
      continue;
    }
    if (!fits(param.type, *it)) {
      return refuse(param.name, fmt::format("the argument `{}` must be {}, not {}", param.name,
                                            wanted(param.type), given_as(*it)));
    }
    if (!param.choices.empty()) {
      std::string given = it->is_string() ? it->get<std::string>() : to_json_text(*it);
      if (std::find(param.choices.begin(), param.choices.end(), given) == param.choices.end()) {
        return refuse(param.name, fmt::format("the argument `{}` must be one of {}, not {}",
                                              param.name, fmt::join(param.choices, ", "), given));
      }
    }
    if (param.constraints) {
      if (auto status = check_schema(param.name, *param.constraints, *it); !status) {
        return std::unexpected(status.error());
      }
    }
  }
  return ActionArgs(arguments);
}

std::optional<std::string> ActionArgs::text(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> ActionArgs::number(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<int64_t> ActionArgs::integer(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end() || !is_integral(*it)) return std::nullopt;
  if (it->is_number_unsigned()) {
    uint64_t value = it->get<uint64_t>();
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(value);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  double value = it->get<double>();
  if (value < -9.2e18 || value > 9.2e18) return std::nullopt;
  return static_cast<int64_t>(value);
}

std::optional<bool> ActionArgs::boolean(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<std::vector<Json>> ActionArgs::array(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end() || !it->is_array()) return std::nullopt;
  return std::vector<Json>(it->begin(), it->end());
}

}  // namespace quen::actions
