#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quen/actions/door_error.h"
#include "quen/actions/encoded_action.h"
#include "quen/actions/param.h"
#include "quen/actions/spec.h"

namespace quen::actions {

// Something an application publishes: a document, a section, a comment... with the operations
// that may be done to it and its child resources, both in order.
struct Resource {
  std::string id;  // "{namespace}.{kind word}:{item id}"
  std::string kind;
  std::string label;
  std::vector<ActionSpec> actions;
  std::vector<Resource> children;

  Resource() = default;
  Resource(std::string id_, std::string kind_, std::string label_)
      : id(std::move(id_)), kind(std::move(kind_)), label(std::move(label_)) {}

  Resource& with_action(ActionSpec action) & {
    actions.push_back(std::move(action));
    return *this;
  }
  Resource&& with_action(ActionSpec action) && {
    actions.push_back(std::move(action));
    return std::move(*this);
  }
  Resource& with_child(Resource child) & {
    children.push_back(std::move(child));
    return *this;
  }
  Resource&& with_child(Resource child) && {
    children.push_back(std::move(child));
    return std::move(*this);
  }

  const ActionSpec* find_action(std::string_view name) const;
};

namespace resource {

// What a parameterised operation takes as input: none without parameters and prompt; produced
// content when its only parameter is a required `resource` parameter (a launcher opening onto
// content); otherwise words, described by the prompt.
std::optional<ActionInput> derive_input(const std::vector<ActionParam>& params,
                                        std::string_view input_prompt);

// Checks a record built by a binder against the operation's declared kind. An argument error
// becomes DoorError::InvalidArguments with its message; any other kind is refused.
std::expected<EncodedAction, DoorError> enforce_operation_type(std::string_view declared_kind,
                                                               EncodedAction built);

// Depth-first, parent before children.
const Resource* find(const std::vector<Resource>& roots, std::string_view id);

}  // namespace resource
}  // namespace quen::actions
