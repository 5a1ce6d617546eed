#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quen/base/json.h"

namespace quen::actions {

enum class ParamType { Text, Integer, Number, Boolean, Object, Array, Resource, Datetime, Secret };

// "text", "integer", "number", "boolean", "object", "array", "resource", "datetime", "secret".
std::string_view param_type_name(ParamType type);

// One structured argument of an operation. `constraints` is a JSON Schema object; the keywords
// checked are type, minItems, maxItems, uniqueItems, items, minLength, maxLength and pattern.
struct ActionParam {
  std::string name;
  ParamType type = ParamType::Text;
  bool required = false;
  std::string prompt;
  std::vector<std::string> choices;
  std::optional<Json> constraints;

  static ActionParam required_param(std::string name, ParamType type, std::string prompt);
  static ActionParam optional_param(std::string name, ParamType type, std::string prompt);
  // Shorthands for the common text parameter.
  static ActionParam required_text(std::string name, std::string prompt) {
    return required_param(std::move(name), ParamType::Text, std::move(prompt));
  }
  static ActionParam optional_text(std::string name, std::string prompt) {
    return optional_param(std::move(name), ParamType::Text, std::move(prompt));
  }

  ActionParam&& with_schema(Json schema) && {
    constraints = std::move(schema);
    return std::move(*this);
  }
  ActionParam&& with_choices(std::vector<std::string> values) && {
    choices = std::move(values);
    return std::move(*this);
  }

  friend bool operator==(const ActionParam&, const ActionParam&) = default;
};

}  // namespace quen::actions
