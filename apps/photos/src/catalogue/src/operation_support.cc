/*
 * Builds the action specifications of the photos catalogue. Four contract builders set permission,
 * risk and retry. command_profile maps each PhotosOperation alternative to a contract and tags.
 * The spec constructors pair a fixed encoded payload, or an argument binder, with those contracts.
 * Bound changes use kActionKind and file commands use kOperationKind. File commands serialise
 * strictly, so text that cannot be encoded becomes an argument error instead of a payload.
 */
#include "operation_support.h"

#include <fmt/format.h>

#include "quen/photos/encoding.h"

namespace quen::photos::catalogue {
namespace {

using actions::Permission;
using actions::Retry;
using actions::Risk;

// The default tags for view commands in command_profile's last branch.
const std::vector<std::string> kPresentation = {"device-local", "presentation"};

}  // namespace

Contract view_contract() {
  Contract c;
  c.permission = Permission::Read;
  c.risk = Risk::None;
  c.retry = Retry::Idempotent;
  return c;
}

// Every change is Write, low risk and at most once, so a retry never applies it twice; only
// reversibility varies.
Contract change_contract(bool reversible) {
  Contract c;
  c.permission = Permission::Write;
  c.risk = Risk::Low;
  c.retry = Retry::AtMostOnce;
  c.reversible = reversible;
  return c;
}

// Keeps the change defaults, marks the command not reversible, and takes the retry rule from the
// caller.
Contract device_contract(Retry retry) {
  Contract c = change_contract(false);
  c.retry = retry;
  return c;
}

// Runs in the background and returns a job rather than an immediate result.
Contract job_contract() {
  Contract c = change_contract(false);
  c.execution = actions::Execution::background(true);
  c.result = actions::ResultKind::job();
  return c;
}

std::vector<std::string> file_tags() {
  return {"device-local", "filesystem", "portal", "sensitive-path"};
}

// The branch is chosen at compile time for the alternative the variant holds. analysis_job and
// clipboard are rebuilt on each call.
CommandProfile command_profile(const PhotosOperation& operation) {
  using T = std::vector<std::string>;
  const T analysis_job = {"device-local", "privacy-sensitive", "local-analysis", "explicit-share"};
  const T clipboard = {"device-local", "clipboard"};
  return std::visit(
      [&](const auto& v) -> CommandProfile {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, PO::ViewLibraryAnalysis>) {
          return {view_contract(), {"device-local", "presentation", "local-analysis"}};
        } else if constexpr (std::is_same_v<V, PO::ManagePeopleRecognition>) {
          return {device_contract(Retry::Idempotent),
                  {"device-local", "privacy-sensitive", "signed-model", "settings-route"}};
        } else if constexpr (std::is_same_v<V, PO::EnablePeopleRecognition>) {
          return {device_contract(Retry::Idempotent),
                  {"device-local", "privacy-sensitive", "explicit-consent"}};
        } else if constexpr (std::is_same_v<V, PO::AnalyzePeopleLibrary>) {
          return {job_contract(),
                  {"device-local", "privacy-sensitive", "local-analysis", "biometric",
                   "explicit-consent", "not-shared"}};
        } else if constexpr (std::is_same_v<V, PO::AnalyzeLibrary> ||
                             std::is_same_v<V, PO::ResumeLibraryAnalysis> ||
                             std::is_same_v<V, PO::RetryLibraryAnalysisFailures> ||
                             std::is_same_v<V, PO::AnalyzeText> ||
                             std::is_same_v<V, PO::AnalyzeImage>) {
          return {job_contract(), analysis_job};
        } else if constexpr (std::is_same_v<V, PO::PauseLibraryAnalysis>) {
          return {device_contract(Retry::Idempotent),
                  {"device-local", "local-analysis", "job-control"}};
        } else if constexpr (std::is_same_v<V, PO::Open> ||
                             std::is_same_v<V, PO::ExportEditedContent>) {
          return {device_contract(Retry::Idempotent), file_tags()};
        } else if constexpr (std::is_same_v<V, PO::ImportDirectory> ||
                             std::is_same_v<V, PO::ImportCameraMedia> ||
                             std::is_same_v<V, PO::ReindexDirectory> ||
                             std::is_same_v<V, PO::Save>) {
          return {device_contract(Retry::AtMostOnce), file_tags()};
        } else if constexpr (std::is_same_v<V, PO::Copy> || std::is_same_v<V, PO::ShareReference>) {
          return {device_contract(Retry::Idempotent), clipboard};
        } else {
          // Every view of the library, its collections and the open photograph.
          return {view_contract(), kPresentation};
        }
      },
      operation.value);
}

ActionSpec library_change(std::string name, std::string label, const PhotosAction& action,
                          bool reversible) {
  return ActionSpec::fixed(std::move(name), std::move(label), encode(action))
      .with_contract(change_contract(reversible));
}

// Always reversible, and marked destructive as well.
ActionSpec destructive_change(std::string name, std::string label, const PhotosAction& action) {
  return library_change(std::move(name), std::move(label), action, true).destructive();
}

// The contract and tags both come from the operation's alternative, so two commands holding the
// same alternative get identical profiles.
ActionSpec device_command(std::string name, std::string label, const PhotosOperation& operation) {
  CommandProfile profile = command_profile(operation);
  return ActionSpec::window_command(std::move(name), std::move(label), encode(operation))
      .with_contract(std::move(profile.contract))
      .with_tags(std::move(profile.tags));
}

ActionSpec bound_change(std::string name, std::string label, std::vector<ActionParam> params,
                        std::string input, ActionBinder bind, bool reversible) {
  // The binder is wrapped so that the PhotosAction it returns is encoded; arguments are bound only
  // when the action is invoked.
  return ActionSpec::with_binder(
             std::move(name), std::move(label), std::string(kActionKind), std::move(params),
             std::move(input),
             [bind = std::move(bind)](const ActionArgs& args) { return encode(bind(args)); })
      .with_contract(change_contract(reversible));
}

std::expected<EncodedAction, std::string> checked_encoding(const PhotosOperation& operation) {
  try {
    // Strict: a text that is not UTF-8 is an error here rather than silently replaced, which
    // would hand the application a different path than the one given.
    return EncodedAction{std::string(kOperationKind),
                         to_json(operation).dump(-1, ' ', false, Json::error_handler_t::strict)};
  } catch (const std::exception& e) {
    // The exception text becomes the error; file_command adds the subject to it.
    return std::unexpected(std::string(e.what()));
  }
}

ActionSpec file_command(std::string name, std::string label, std::vector<ActionParam> params,
                        std::string input, std::string subject, CommandBinder bind) {
  // The subject names the command in the error, for example "photos file operation could not be
  // serialized: <error>".
  auto binder = [bind = std::move(bind), subject = std::move(subject)](const ActionArgs& args) {
    auto encoded = checked_encoding(bind(args));
    if (!encoded) {
      return EncodedAction::invalid_arguments(
          fmt::format("{} could not be serialized: {}", subject, encoded.error()));
    }
    return std::move(*encoded);
  };
  // Every file command is at most once with file tags, whatever operation the binder returns.
  // command_profile is not consulted, so an Open sent through here does not get Open's idempotent
  // profile.
  return ActionSpec::with_binder(std::move(name), std::move(label), std::string(kOperationKind),
                                 std::move(params), std::move(input), std::move(binder))
      .with_contract(device_contract(actions::Retry::AtMostOnce))
      .with_tags(file_tags());
}

// The schema limits each id to 1 to 4096 characters and allows at most 256 unique ids, with at
// least min_items of them. With min_items 1, for example, [] is rejected.
ActionParam photo_ids_param(bool required, std::size_t min_items, std::string prompt) {
  Json schema = Json::object();
  schema["type"] = "array";
  schema["minItems"] = min_items;
  schema["maxItems"] = 256;
  schema["uniqueItems"] = true;
  Json items = Json::object();
  items["type"] = "string";
  items["minLength"] = 1;
  items["maxLength"] = 4096;
  schema["items"] = std::move(items);
  auto param =
      required
          ? ActionParam::required_param("photo_ids", actions::ParamType::Array, std::move(prompt))
          : ActionParam::optional_param("photo_ids", actions::ParamType::Array, std::move(prompt));
  // required only decides whether the parameter may be absent; when it is present, the same schema
  // applies.
  return std::move(param).with_schema(std::move(schema));
}

}  // namespace quen::photos::catalogue
