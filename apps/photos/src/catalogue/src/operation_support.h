#pragma once

// What every photos operation is made of: its contract class, the contract and tags a device-side
// command takes from its variant, and the constructors of the four kinds of payload.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quen/actions/spec.h"
#include "quen/photos/photos_action.h"
#include "quen/photos/photos_operation.h"

namespace quen::photos::catalogue {

using actions::ActionArgs;
using actions::ActionParam;
using actions::ActionSpec;
using actions::Contract;
using actions::EncodedAction;
using PA = PhotosAction;
using PO = PhotosOperation;

// view: Read, no risk, idempotent. change: Write, low risk, at most once. device: Write, low
// risk, immediate. job: Write, low risk, at most once, in the background (cancellable),
// returning a job.
Contract view_contract();
Contract change_contract(bool reversible);
Contract device_contract(actions::Retry retry);
Contract job_contract();

// The contract and tags of a device-side command, from its variant.
struct CommandProfile {
  Contract contract;
  std::vector<std::string> tags;
};
CommandProfile command_profile(const PhotosOperation& operation);

// The tags of an operation that reads or writes files on this device through a portal.
std::vector<std::string> file_tags();

// A fixed library change; reversible when marked so, destructive ones also reversible.
ActionSpec library_change(std::string name, std::string label, const PhotosAction& action,
                          bool reversible = false);
ActionSpec destructive_change(std::string name, std::string label, const PhotosAction& action);

// A device-side command with its variant's contract and tags; published, never performed here.
ActionSpec device_command(std::string name, std::string label, const PhotosOperation& operation);

// A library change built from the invocation's arguments.
using ActionBinder = std::function<PhotosAction(const ActionArgs&)>;
ActionSpec bound_change(std::string name, std::string label, std::vector<ActionParam> params,
                        std::string input, ActionBinder bind, bool reversible);

// A device-side command built from the arguments that reads or writes files: its payload is
// serialised here, and a failure is the argument error "{subject} could not be serialized: {}".
using CommandBinder = std::function<PhotosOperation(const ActionArgs&)>;
ActionSpec file_command(std::string name, std::string label, std::vector<ActionParam> params,
                        std::string input, std::string subject, CommandBinder bind);

// The serialised command, or the serialiser's error text (a text that is not valid UTF-8).
std::expected<EncodedAction, std::string> checked_encoding(const PhotosOperation& operation);

// The "photo_ids" parameter: an array of 1 to 4096-character ids, unique, at most 256, at least
// `min_items`.
ActionParam photo_ids_param(bool required, std::size_t min_items, std::string prompt);

}  // namespace quen::photos::catalogue
