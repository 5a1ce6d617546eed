#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quen/actions/contract.h"
#include "quen/actions/document_action.h"
#include "quen/actions/door_error.h"
#include "quen/actions/param.h"
#include "quen/actions/registry.h"
#include "quen/actions/spec.h"
#include "quen/base/json.h"

namespace quen::actions {

// The confirmation an invocation carries: none, "confirm: true" for a Confirm policy, or the
// exact phrase of a Phrase policy.
struct Confirmation {
  enum class Kind { None, Confirmed, Phrase };
  Kind kind = Kind::None;
  std::string phrase;  // only for Phrase

  static Confirmation none() { return {}; }
  static Confirmation confirmed() { return {Kind::Confirmed, {}}; }
  static Confirmation with_phrase(std::string text) { return {Kind::Phrase, std::move(text)}; }
  // Whether this is what `policy` asks for: None with none, Confirmed with Confirm, the same
  // phrase with Phrase.
  bool satisfies(const ConfirmationPolicy& policy) const;
  friend bool operator==(const Confirmation&, const Confirmation&) = default;
};

// One operation as a participant sees it when surveying a registry.
struct SurveyedOperation {
  std::string resource_id;
  std::string resource_kind;
  std::string resource_label;
  std::string action_name;
  std::string action_label;
  Availability availability;
  Contract contract;
  std::vector<ActionParam> params;
  std::optional<std::string> description;
  std::optional<ActionInput> input;
  std::vector<std::string> tags;
  std::string payload_kind;

  bool consumes_content() const { return input && input->consumes_content; }
};

// What an invocation left behind.
struct Outcome {
  std::vector<std::string> produced;  // resource ids
  std::optional<std::string> content_hash;
};

namespace door {

// Every operation of every resource, depth-first (parent before children), operations in
// declared order.
std::vector<SurveyedOperation> survey(const ActionRegistry& registry);

// Invokes one operation on `document`: find it, check availability and confirmation, bind the
// arguments (ActionArgs::bind_json), build the record (fixed, binder or content binder; the
// latter reads the hash from the `value` argument), enforce its kind, decode it through the
// registry and apply it. Window commands are refused. Nothing is written unless every step
// before the apply succeeded; the applier itself is all-or-nothing.
std::expected<Outcome, DoorError> invoke_json(const ActionRegistry& registry,
                                              std::string_view resource_id,
                                              std::string_view action_name, const Json& arguments,
                                              DocumentRef document);
std::expected<Outcome, DoorError> invoke_json_confirmed(const ActionRegistry& registry,
                                                        std::string_view resource_id,
                                                        std::string_view action_name,
                                                        const Json& arguments, DocumentRef document,
                                                        const Confirmation& confirmation);

// Builds the record an invocation would apply, without decoding or applying it (brokers and
// tests use it): the steps of invoke_json up to and including enforce_operation_type.
std::expected<EncodedAction, DoorError> build_action(const ActionRegistry& registry,
                                                     std::string_view resource_id,
                                                     std::string_view action_name,
                                                     const Json& arguments,
                                                     const Confirmation& confirmation);

}  // namespace door
}  // namespace quen::actions
