#include "quen/actions/spec.h"

#include <algorithm>

#include "quen/actions/resource.h"
#include "quen/base/overloaded.h"

namespace quen::actions {
namespace {

constexpr std::string_view kDestructiveTag = "destructive";

}  // namespace

std::string_view payload_kind(const Payload& payload) {
  return std::visit(Overloaded{
                        [](const FixedPayload& p) -> std::string_view { return p.action.kind; },
                        [](const WindowCommand& p) -> std::string_view { return p.command.kind; },
                        [](const BinderPayload& p) -> std::string_view { return p.kind; },
                        [](const ContentPayload& p) -> std::string_view { return p.kind; },
                    },
                    payload);
}

ActionSpec ActionSpec::fixed(std::string name, std::string label, EncodedAction action) {
  ActionSpec spec;
  spec.name = std::move(name);
  spec.label = std::move(label);
  spec.payload = FixedPayload{std::move(action)};
  return spec;
}

ActionSpec ActionSpec::window_command(std::string name, std::string label, EncodedAction command) {
  ActionSpec spec;
  spec.name = std::move(name);
  spec.label = std::move(label);
  spec.payload = WindowCommand{std::move(command)};
  return spec;
}

ActionSpec ActionSpec::with_binder(std::string name, std::string label, std::string kind,
                                   std::vector<ActionParam> params, std::string input_prompt,
                                   ArgumentBinder bind) {
  ActionSpec spec;
  spec.name = std::move(name);
  spec.label = std::move(label);
  spec.input = resource::derive_input(params, input_prompt);
  spec.params = std::move(params);
  if (!input_prompt.empty()) spec.input_prompt = std::move(input_prompt);
  spec.payload = BinderPayload{std::move(kind), std::move(bind)};
  return spec;
}

ActionSpec ActionSpec::consuming_content(std::string name, std::string label, std::string kind,
                                         std::string value_prompt, ContentBinder bind) {
  ActionSpec spec;
  spec.name = std::move(name);
  spec.label = std::move(label);
  spec.params.push_back(
      ActionParam::required_text(std::string(kContentArgument), std::move(value_prompt)));
  spec.input = ActionInput{"content hash", true};
  spec.payload = ContentPayload{std::move(kind), std::move(bind)};
  return spec;
}

ActionSpec&& ActionSpec::with_contract(Contract value) && {
  contract = std::move(value);
  return std::move(*this);
}

ActionSpec&& ActionSpec::with_description(std::string text) && {
  description = std::move(text);
  return std::move(*this);
}

ActionSpec&& ActionSpec::with_tags(std::vector<std::string> values) && {
  tags = std::move(values);
  return std::move(*this);
}

ActionSpec&& ActionSpec::with_availability(Availability value) && {
  availability = std::move(value);
  return std::move(*this);
}

ActionSpec&& ActionSpec::destructive() && {
  contract.risk = Risk::Destructive;
  if (!is_destructive()) tags.emplace_back(kDestructiveTag);
  return std::move(*this);
}

ActionSpec&& ActionSpec::execution(Execution value) && {
  contract.execution = std::move(value);
  return std::move(*this);
}

ActionSpec&& ActionSpec::returns(ResultKind value) && {
  contract.result = std::move(value);
  return std::move(*this);
}

bool ActionSpec::is_destructive() const {
  return std::find(tags.begin(), tags.end(), kDestructiveTag) != tags.end();
}

}  // namespace quen::actions
