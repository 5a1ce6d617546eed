#include "quen/actions/resource.h"

#include <fmt/format.h>

namespace quen::actions {

const ActionSpec* Resource::find_action(std::string_view name) const {
  for (const auto& action : actions) {
    if (action.name == name) return &action;
  }
  return nullptr;
}

namespace resource {

std::optional<ActionInput> derive_input(const std::vector<ActionParam>& params,
                                        std::string_view input_prompt) {
  if (params.empty() && input_prompt.empty()) return std::nullopt;
  // A launcher or placement whose one required argument is a resource takes what an earlier
  // step produced, not words.
  if (params.size() == 1 && params[0].required && params[0].type == ParamType::Resource) {
    return ActionInput{input_prompt.empty() ? params[0].prompt : std::string(input_prompt), true};
  }
  return ActionInput{std::string(input_prompt), false};
}

std::expected<EncodedAction, DoorError> enforce_operation_type(std::string_view declared_kind,
                                                               EncodedAction built) {
  if (built.is_invalid_arguments()) {
    return std::unexpected(DoorError{DoorError::Code::InvalidArguments, std::move(built.payload)});
  }
  if (built.kind != declared_kind) {
    return std::unexpected(
        DoorError{DoorError::Code::WrongKind,
                  fmt::format("the operation built a {} record where it declares {}", built.kind,
                              declared_kind)});
  }
  return built;
}

const Resource* find(const std::vector<Resource>& roots, std::string_view id) {
  for (const auto& root : roots) {
    if (root.id == id) return &root;
    if (const Resource* found = find(root.children, id)) return found;
  }
  return nullptr;
}

}  // namespace resource
}  // namespace quen::actions
