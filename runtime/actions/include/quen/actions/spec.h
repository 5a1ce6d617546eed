#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quen/actions/args.h"
#include "quen/actions/contract.h"
#include "quen/actions/encoded_action.h"
#include "quen/actions/param.h"

namespace quen::actions {

// Builds the record from the invocation's arguments. A refusal is returned as
// EncodedAction::invalid_arguments(message), never thrown.
using ArgumentBinder = std::function<EncodedAction(const ActionArgs&)>;
// Builds the record from the content hash of the preceding action's single result.
using ContentBinder = std::function<EncodedAction(std::string_view content_hash)>;

// A fixed record, applied as it stands.
struct FixedPayload {
  EncodedAction action;
};
// A command that only the application's own window carries out: published and described,
// never applied by a participant without a window.
struct WindowCommand {
  EncodedAction command;
};
struct BinderPayload {
  std::string kind;  // the kind every record it builds must have
  ArgumentBinder bind;
};
struct ContentPayload {
  std::string kind;
  ContentBinder bind;
};
using Payload = std::variant<FixedPayload, WindowCommand, BinderPayload, ContentPayload>;

// The declared kind of a payload: the fixed record's kind or the binder's.
std::string_view payload_kind(const Payload& payload);

struct Availability {
  bool available = true;
  std::string reason;  // both empty when available
  std::string detail;

  static Availability yes() { return {}; }
  static Availability unavailable(std::string reason, std::string detail) {
    return {false, std::move(reason), std::move(detail)};
  }
  friend bool operator==(const Availability&, const Availability&) = default;
};

// What an operation takes as its input, as the framework presents it: the application's prompt
// or example, and whether the value is produced content bound from the previous step rather
// than words.
struct ActionInput {
  std::string description;
  bool consumes_content = false;
  friend bool operator==(const ActionInput&, const ActionInput&) = default;
};

// The name under which a content-consuming operation receives the hash.
inline constexpr std::string_view kContentArgument = "value";

// One operation of a resource.
struct ActionSpec {
  std::string name;   // unique within its resource, kebab case
  std::string label;  // what it does
  std::optional<std::string> description;
  std::vector<ActionParam> params;
  std::optional<std::string> input_prompt;
  std::optional<ActionInput> input;
  Payload payload;
  Contract contract;
  std::vector<std::string> tags;
  Availability availability;

  // Constructors for the four payloads. Parameterised ones derive `input` from the
  // parameters and the prompt (resource::derive_input).
  static ActionSpec fixed(std::string name, std::string label, EncodedAction action);
  static ActionSpec window_command(std::string name, std::string label, EncodedAction command);
  static ActionSpec with_binder(std::string name, std::string label, std::string kind,
                                std::vector<ActionParam> params, std::string input_prompt,
                                ArgumentBinder bind);
  // One required text parameter (`value`, with the given prompt) carries the hash; the input
  // is "content hash", consuming content.
  static ActionSpec consuming_content(std::string name, std::string label, std::string kind,
                                      std::string value_prompt, ContentBinder bind);

  ActionSpec&& with_contract(Contract value) &&;
  ActionSpec&& with_description(std::string text) &&;
  ActionSpec&& with_tags(std::vector<std::string> values) &&;
  ActionSpec&& with_availability(Availability value) &&;
  // Marks the operation as destroying something: risk Destructive and the tag "destructive".
  ActionSpec&& destructive() &&;
  ActionSpec&& execution(Execution value) &&;
  ActionSpec&& returns(ResultKind value) &&;

  bool is_destructive() const;
  bool consumes_content() const { return input && input->consumes_content; }
};

}  // namespace quen::actions
