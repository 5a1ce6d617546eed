#include "quen/actions/param.h"

namespace quen::actions {

std::string_view param_type_name(ParamType type) {
  switch (type) {
    case ParamType::Text:
      return "text";
    case ParamType::Integer:
      return "integer";
    case ParamType::Number:
      return "number";
    case ParamType::Boolean:
      return "boolean";
    case ParamType::Object:
      return "object";
    case ParamType::Array:
      return "array";
    case ParamType::Resource:
      return "resource";
    case ParamType::Datetime:
      return "datetime";
    case ParamType::Secret:
      return "secret";
  }
  return "text";
}

ActionParam ActionParam::required_param(std::string name, ParamType type, std::string prompt) {
  ActionParam param;
  param.name = std::move(name);
  param.type = type;
  param.required = true;
  param.prompt = std::move(prompt);
  return param;
}

ActionParam ActionParam::optional_param(std::string name, ParamType type, std::string prompt) {
  ActionParam param = required_param(std::move(name), type, std::move(prompt));
  param.required = false;
  return param;
}

}  // namespace quen::actions
