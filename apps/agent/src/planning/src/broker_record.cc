#include "quen/agent/planning/broker_record.h"

#include <array>
#include <cctype>

#include "quen/base/ascii.h"
#include "quen/base/json.h"

namespace quen::agent {
namespace {

using actions::ConfirmationPolicy;
using actions::Execution;
using actions::Permission;
using actions::ResultKind;
using actions::Retry;
using actions::Risk;

// Lower-case letters and digits only, so "at_most_once" and "AtMostOnce" compare equal.
std::string folded(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += ascii_lower(c);
    }
  }
  return out;
}

template <typename Enum, size_t N>
std::optional<Enum> read_enum(std::string_view text, const std::array<Enum, N>& values) {
  for (Enum value : values) {
    if (folded(actions::debug(value)) == folded(text)) return value;
  }
  return std::nullopt;
}

constexpr std::array kPermissions = {Permission::None,  Permission::Read,   Permission::Comment,
                                     Permission::Write, Permission::Invite, Permission::Admin};
constexpr std::array kRisks = {Risk::None, Risk::Low, Risk::Destructive, Risk::Privileged,
                               Risk::Sensitive};
constexpr std::array kRetries = {Retry::Idempotent, Retry::RetryWithInvocationId,
                                 Retry::AtMostOnce};

std::string snake(std::string_view debug_name) {
  std::string out;
  for (char c : debug_name) {
    if (std::isupper(static_cast<unsigned char>(c))) {
      if (!out.empty()) out += '_';
      out += ascii_lower(c);
    } else {
      out += c;
    }
  }
  return out;
}

// "prefix:{rest}" → rest, when the text starts with the prefix in any letter case.
std::optional<std::string_view> after_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size() + 1 || text[prefix.size()] != ':') return std::nullopt;
  if (folded(text.substr(0, prefix.size())) != prefix) return std::nullopt;
  return text.substr(prefix.size() + 1);
}

std::optional<Json> read_schema(std::string_view text) {
  auto schema = parse_json(text);
  if (!schema) return std::nullopt;
  return std::move(*schema);
}

std::optional<Execution> read_execution(std::string_view text) {
  if (auto schema_text = after_prefix(text, "streaming")) {
    auto schema = read_schema(*schema_text);
    if (!schema) return std::nullopt;
    return Execution::streaming(std::move(*schema));
  }
  std::string word = folded(text);
  if (word == "immediate") return Execution::immediate();
  if (word == "background") return Execution::background(false);
  if (word == "backgroundcancellable") return Execution::background(true);
  return std::nullopt;
}

std::string write_execution(const Execution& execution) {
  if (const auto* background = std::get_if<Execution::Background>(&execution.value)) {
    return background->cancellable ? "background_cancellable" : "background";
  }
  if (const auto* streaming = std::get_if<Execution::Streaming>(&execution.value)) {
    return "streaming:" + to_json_text(streaming->item_schema);
  }
  return "immediate";
}

std::optional<ResultKind> read_result(std::string_view text) {
  if (auto kind = after_prefix(text, "resource")) return ResultKind::resource(std::string(*kind));
  if (auto schema_text = after_prefix(text, "json")) {
    auto schema = read_schema(*schema_text);
    if (!schema) return std::nullopt;
    return ResultKind::json(std::move(*schema));
  }
  std::string word = folded(text);
  if (word == "none") return ResultKind::none();
  if (word == "job") return ResultKind::job();
  return std::nullopt;
}

std::string write_result(const ResultKind& result) {
  if (const auto* resource = std::get_if<ResultKind::Resource>(&result.value)) {
    return "resource:" + resource->resource_kind;
  }
  if (const auto* json = std::get_if<ResultKind::Json>(&result.value)) {
    return "json:" + to_json_text(json->schema);
  }
  if (std::holds_alternative<ResultKind::Job>(result.value)) return "job";
  return "none";
}

std::optional<ConfirmationPolicy> read_confirmation(std::string_view text,
                                                    const std::string& phrase) {
  std::string word = folded(text);
  if (word == "none" || word.empty()) return ConfirmationPolicy::none();
  if (word == "confirm") return ConfirmationPolicy::confirm();
  if (word == "phrase") return ConfirmationPolicy::phrase(phrase);
  return std::nullopt;
}

std::optional<actions::ParamType> read_param_type(std::string_view name) {
  using actions::ParamType;
  for (ParamType type : {ParamType::Text, ParamType::Integer, ParamType::Number, ParamType::Boolean,
                         ParamType::Object, ParamType::Array, ParamType::Resource,
                         ParamType::Datetime, ParamType::Secret}) {
    if (actions::param_type_name(type) == name) return type;
  }
  return std::nullopt;
}

std::optional<actions::ActionParam> read_param(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto name = json_string(value, "name");
  auto type_name = json_string(value, "type");
  if (!name || !type_name) return std::nullopt;
  auto type = read_param_type(*type_name);
  if (!type) return std::nullopt;
  actions::ActionParam param;
  param.name = *name;
  param.type = *type;
  param.required = json_bool(value, "required").value_or(false);
  param.prompt = json_string(value, "prompt").value_or("");
  if (auto choices = value.find("choices"); choices != value.end() && !choices->is_null()) {
    if (!choices->is_array()) return std::nullopt;
    for (const Json& choice : *choices) {
      if (!choice.is_string()) return std::nullopt;
      param.choices.push_back(choice.get<std::string>());
    }
  }
  if (auto constraints = value.find("constraints");
      constraints != value.end() && !constraints->is_null()) {
    if (!constraints->is_object()) return std::nullopt;
    param.constraints = *constraints;
  }
  return param;
}

std::optional<std::vector<actions::ActionParam>> read_params(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<actions::ActionParam> params;
  for (const Json& value : *parsed) {
    auto param = read_param(value);
    if (!param) return std::nullopt;
    params.push_back(std::move(*param));
  }
  return params;
}

std::string write_params(const std::vector<actions::ActionParam>& params) {
  Json array = Json::array();
  for (const auto& param : params) {
    Json object{{"name", param.name},
                {"type", actions::param_type_name(param.type)},
                {"required", param.required},
                {"prompt", param.prompt}};
    object["choices"] = param.choices;
    object["constraints"] = param.constraints ? *param.constraints : Json(nullptr);
    array.push_back(std::move(object));
  }
  return to_json_text(array);
}

}  // namespace

std::optional<actions::SurveyedOperation> operation_from_record(
    const collab::ActionRecord& record) {
  auto permission = read_enum(record.permission, kPermissions);
  auto risk = read_enum(record.risk, kRisks);
  auto retry = read_enum(record.retry, kRetries);
  auto confirmation = read_confirmation(record.confirmation, record.confirmation_phrase);
  auto execution = read_execution(record.execution);
  auto result = read_result(record.result);
  auto params = read_params(record.params_json);
  if (!permission || !risk || !retry || !confirmation || !execution || !result || !params ||
      record.resource_id.empty() || record.action_name.empty()) {
    return std::nullopt;
  }

  actions::SurveyedOperation operation;
  operation.resource_id = record.resource_id;
  operation.resource_kind = record.resource_kind;
  operation.resource_label = record.resource_label;
  operation.action_name = record.action_name;
  operation.action_label = record.action_label;
  operation.availability = record.available
                               ? actions::Availability::yes()
                               : actions::Availability::unavailable(record.unavailable_reason,
                                                                    record.unavailable_detail);
  operation.contract = actions::Contract{*permission,
                                         *risk,
                                         std::move(*confirmation),
                                         *retry,
                                         record.reversible,
                                         std::move(*execution),
                                         std::move(*result)};
  operation.params = std::move(*params);
  operation.description = record.description;
  if (record.input_content) {
    operation.input = actions::ActionInput{*record.input_content, record.input_consumes};
  }
  return operation;
}

BrokeredRecord brokered_record(const collab::ActionRecord& record) {
  return BrokeredRecord{record.provider, record.application, operation_from_record(record)};
}

collab::ActionRecord action_record(std::string provider, std::string application,
                                   const actions::SurveyedOperation& operation) {
  collab::ActionRecord record;
  record.provider = std::move(provider);
  record.application = std::move(application);
  record.resource_id = operation.resource_id;
  record.resource_kind = operation.resource_kind;
  record.resource_label = operation.resource_label;
  record.action_name = operation.action_name;
  record.action_label = operation.action_label;
  record.available = operation.availability.available;
  record.unavailable_reason = operation.availability.reason;
  record.unavailable_detail = operation.availability.detail;
  const actions::Contract& contract = operation.contract;
  record.permission = snake(actions::debug(contract.permission));
  record.risk = snake(actions::debug(contract.risk));
  if (std::holds_alternative<ConfirmationPolicy::Confirm>(contract.confirmation.value)) {
    record.confirmation = "confirm";
  } else if (const auto* phrase =
                 std::get_if<ConfirmationPolicy::Phrase>(&contract.confirmation.value)) {
    record.confirmation = "phrase";
    record.confirmation_phrase = phrase->phrase;
  } else {
    record.confirmation = "none";
  }
  record.retry = snake(actions::debug(contract.retry));
  record.reversible = contract.reversible;
  record.execution = write_execution(contract.execution);
  record.result = write_result(contract.result);
  record.params_json = write_params(operation.params);
  record.description = operation.description;
  if (operation.input) {
    record.input_content = operation.input->description;
    record.input_consumes = operation.input->consumes_content;
  }
  return record;
}

}  // namespace quen::agent
