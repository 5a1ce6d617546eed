#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "quen/actions/param.h"
#include "quen/base/json.h"

namespace quen::actions {

// Why an argument object does not fit a parameter list. `message` is plain English naming the
// parameter and the problem; it is shown to people and to the model verbatim.
struct ArgError {
  std::string param;  // empty when the problem is the object as a whole
  std::string message;

  const std::string& display() const { return message; }
  friend bool operator==(const ArgError&, const ArgError&) = default;
};

// The arguments of one invocation, checked against the operation's parameters.
class ActionArgs {
 public:
  ActionArgs() : values_(Json::object()) {}
  // Wraps an object without checking it (tests, and binders invoked by trusted code).
  explicit ActionArgs(Json values);

  // Checks `arguments` against `params`: it must be an object; required parameters present
  // (null counts as absent); each value of its parameter's JSON type, among the choices when
  // there are any, and within the parameter's constraints. Arguments that name no parameter
  // are refused, so that a misspelt name never silently does nothing.
  static std::expected<ActionArgs, ArgError> bind_json(const std::vector<ActionParam>& params,
                                                       const Json& arguments);

  // Typed reads; none when absent, null or of another JSON type.
  std::optional<std::string> text(std::string_view name) const;
  std::optional<double> number(std::string_view name) const;
  std::optional<int64_t> integer(std::string_view name) const;
  std::optional<bool> boolean(std::string_view name) const;
  std::optional<std::vector<Json>> array(std::string_view name) const;

  const Json& json() const { return values_; }

 private:
  Json values_;
};

// Checks one value against the JSON Schema keyword subset above; the error names `param`.
std::expected<void, ArgError> check_schema(std::string_view param, const Json& schema,
                                           const Json& value);

}  // namespace quen::actions

template <>
struct fmt::formatter<quen::actions::ArgError> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const quen::actions::ArgError& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message, ctx);
  }
};
