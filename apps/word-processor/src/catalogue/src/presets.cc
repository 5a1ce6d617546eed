#include "presets.h"

#include "quen/wp/encoding.h"

namespace quen::wp::detail {
namespace {

using actions::Contract;
using actions::Permission;
using actions::Retry;
using actions::Risk;

Contract write_contract(bool reversible) {
  Contract contract;
  contract.permission = Permission::Write;
  contract.risk = Risk::Low;
  contract.confirmation = actions::ConfirmationPolicy::none();
  contract.retry = Retry::AtMostOnce;
  contract.reversible = reversible;
  contract.execution = actions::Execution::immediate();
  contract.result = actions::ResultKind::none();
  return contract;
}

}  // namespace

actions::ActionSpec record_edit(std::string name, std::string label,
                                const WordProcessorAction& action) {
  const bool destroys = name == "delete" || name == "remove";
  auto spec = actions::ActionSpec::fixed(std::move(name), std::move(label), encode(action))
                  .with_contract(write_contract(true));
  if (destroys) return std::move(spec).destructive();
  return spec;
}

actions::ActionSpec argument_edit(std::string name, std::string label,
                                  std::vector<actions::ActionParam> params,
                                  std::string input_prompt, actions::ArgumentBinder bind) {
  return actions::ActionSpec::with_binder(std::move(name), std::move(label),
                                          std::string(kActionKind), std::move(params),
                                          std::move(input_prompt), std::move(bind))
      .with_contract(write_contract(false));
}

actions::ActionSpec window_command(std::string name, std::string label,
                                   const WordProcessorOperation& command) {
  Contract contract;
  contract.permission = Permission::Read;
  contract.risk = Risk::None;
  contract.confirmation = actions::ConfirmationPolicy::none();
  contract.retry = Retry::Idempotent;
  contract.reversible = false;
  contract.execution = actions::Execution::immediate();
  contract.result = actions::ResultKind::none();
  return actions::ActionSpec::window_command(std::move(name), std::move(label), encode(command))
      .with_contract(std::move(contract));
}

actions::ActionSpec file_command(std::string name, std::string label,
                                 std::vector<actions::ActionParam> params, std::string input_prompt,
                                 actions::ArgumentBinder bind) {
  return actions::ActionSpec::with_binder(std::move(name), std::move(label),
                                          std::string(kOperationKind), std::move(params),
                                          std::move(input_prompt), std::move(bind))
      .with_contract(write_contract(false))
      .destructive()
      .execution(actions::Execution::background(false))
      .returns(actions::ResultKind::job());
}

actions::ActionSpec content_placement(std::string name, std::string label, std::string value_prompt,
                                      std::string description, actions::ContentBinder bind) {
  return actions::ActionSpec::consuming_content(std::move(name), std::move(label),
                                                std::string(kActionKind), std::move(value_prompt),
                                                std::move(bind))
      .with_description(std::move(description))
      .with_contract(write_contract(true));
}

}  // namespace quen::wp::detail
