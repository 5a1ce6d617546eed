#include "quen/actions/door.h"

#include <fmt/format.h>

#include "quen/base/overloaded.h"

namespace quen::actions {
namespace {

std::unexpected<DoorError> refuse(DoorError::Code code, std::string message) {
  return std::unexpected(DoorError{code, std::move(message)});
}

void survey_into(const Resource& resource, std::vector<SurveyedOperation>& out) {
  for (const auto& action : resource.actions) {
    SurveyedOperation op;
    op.resource_id = resource.id;
    op.resource_kind = resource.kind;
    op.resource_label = resource.label;
    op.action_name = action.name;
    op.action_label = action.label;
    op.availability = action.availability;
    op.contract = action.contract;
    op.params = action.params;
    op.description = action.description;
    op.input = action.input;
    op.tags = action.tags;
    op.payload_kind = std::string(payload_kind(action.payload));
    out.push_back(std::move(op));
  }
  for (const auto& child : resource.children) survey_into(child, out);
}

struct Located {
  const Resource* resource;
  const ActionSpec* action;
};

std::expected<Located, DoorError> locate(const ActionRegistry& registry,
                                         std::string_view resource_id,
                                         std::string_view action_name) {
  const Resource* resource = resource::find(registry.resources(), resource_id);
  if (resource == nullptr) {
    return refuse(DoorError::Code::NotFound, fmt::format("nothing here is called {}", resource_id));
  }
  const ActionSpec* action = resource->find_action(action_name);
  if (action == nullptr) {
    return refuse(DoorError::Code::NotFound,
                  fmt::format("{} has no operation called {}", resource->label, action_name));
  }
  return Located{resource, action};
}

std::string chain_text(const Error& error) {
  std::string text;
  for (const auto& part : error.chain()) {
    if (!text.empty()) text += ": ";
    text += part;
  }
  return text;
}

}  // namespace

bool Confirmation::satisfies(const ConfirmationPolicy& policy) const {
  return std::visit(Overloaded{
                        [&](const ConfirmationPolicy::None&) { return kind == Kind::None; },
                        [&](const ConfirmationPolicy::Confirm&) { return kind == Kind::Confirmed; },
                        [&](const ConfirmationPolicy::Phrase& p) {
                          return kind == Kind::Phrase && phrase == p.phrase;
                        },
                    },
                    policy.value);
}

namespace door {

std::vector<SurveyedOperation> survey(const ActionRegistry& registry) {
  std::vector<SurveyedOperation> operations;
  for (const auto& resource : registry.resources()) survey_into(resource, operations);
  return operations;
}

std::expected<EncodedAction, DoorError> build_action(const ActionRegistry& registry,
                                                     std::string_view resource_id,
                                                     std::string_view action_name,
                                                     const Json& arguments,
                                                     const Confirmation& confirmation) {
  auto located = locate(registry, resource_id, action_name);
  if (!located) return std::unexpected(located.error());
  const ActionSpec& action = *located->action;
  if (!action.availability.available) {
    return refuse(DoorError::Code::Unavailable,
                  fmt::format("{} is unavailable: {}", action.label, action.availability.detail));
  }
  if (!confirmation.satisfies(action.contract.confirmation)) {
    return refuse(DoorError::Code::ConfirmationRequired,
                  fmt::format("{} requires explicit confirmation", action.label));
  }
  if (std::holds_alternative<WindowCommand>(action.payload)) {
    return refuse(
        DoorError::Code::WindowOnly,
        fmt::format("{} is carried out only by the application's own window", action.label));
  }
  auto args = ActionArgs::bind_json(action.params, arguments);
  if (!args) return refuse(DoorError::Code::InvalidArguments, args.error().message);

  EncodedAction built = std::visit(
      Overloaded{
          [](const FixedPayload& p) { return p.action; },
          [](const WindowCommand& p) { return p.command; },
          [&](const BinderPayload& p) {
            return p.bind ? p.bind(*args)
                          : EncodedAction::invalid_arguments("the operation has no binder");
          },
          [&](const ContentPayload& p) {
            std::string hash = args->text(kContentArgument).value_or("");
            return p.bind ? p.bind(hash)
                          : EncodedAction::invalid_arguments("the operation has no binder");
          },
      },
      action.payload);
  return resource::enforce_operation_type(payload_kind(action.payload), std::move(built));
}

std::expected<Outcome, DoorError> invoke_json_confirmed(const ActionRegistry& registry,
                                                        std::string_view resource_id,
                                                        std::string_view action_name,
                                                        const Json& arguments, DocumentRef document,
                                                        const Confirmation& confirmation) {
  auto built = build_action(registry, resource_id, action_name, arguments, confirmation);
  if (!built) return std::unexpected(built.error());
  if (!registry.knows_kind(built->kind)) {
    return refuse(
        DoorError::Code::WindowOnly,
        fmt::format("a {} record is carried out by the application itself, not here", built->kind));
  }
  auto decoded = registry.decode(*built);
  if (!decoded) {
    return refuse(DoorError::Code::Undecodable,
                  fmt::format("the {} record did not decode: {}", decoded.error().kind,
                              decoded.error().message));
  }
  auto applied = (*decoded)->apply(document);
  if (!applied) return refuse(DoorError::Code::Rejected, chain_text(applied.error()));
  return Outcome{std::move(applied->produced), std::move(applied->content_hash)};
}

std::expected<Outcome, DoorError> invoke_json(const ActionRegistry& registry,
                                              std::string_view resource_id,
                                              std::string_view action_name, const Json& arguments,
                                              DocumentRef document) {
  return invoke_json_confirmed(registry, resource_id, action_name, arguments, document,
                               Confirmation::none());
}

}  // namespace door
}  // namespace quen::actions
