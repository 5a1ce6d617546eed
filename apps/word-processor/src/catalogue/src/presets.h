#pragma once

#include <string>
#include <vector>

#include "quen/actions/spec.h"
#include "quen/wp/word_processor_action.h"
#include "quen/wp/word_processor_operation.h"

// The contract presets every word-processor operation uses, one constructor each.
namespace quen::wp::detail {

// A fixed record: Write, Low, no confirmation, at most once, reversible, immediate, no
// result. An operation named "delete" or "remove" is also marked destructive.
actions::ActionSpec record_edit(std::string name, std::string label,
                                const WordProcessorAction& action);

// An argument binder building a record: as a record edit, but not reversible.
actions::ActionSpec argument_edit(std::string name, std::string label,
                                  std::vector<actions::ActionParam> params,
                                  std::string input_prompt, actions::ArgumentBinder bind);

// A command of the word processor's own window: Read, no risk, idempotent.
actions::ActionSpec window_command(std::string name, std::string label,
                                   const WordProcessorOperation& command);

// Opening or saving a file: a destructive background job that cannot be cancelled.
actions::ActionSpec file_command(std::string name, std::string label,
                                 std::vector<actions::ActionParam> params, std::string input_prompt,
                                 actions::ArgumentBinder bind);

// Placing the content produced by the preceding action.
actions::ActionSpec content_placement(std::string name, std::string label, std::string value_prompt,
                                      std::string description, actions::ContentBinder bind);

}  // namespace quen::wp::detail
