#pragma once

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quen/actions/document_action.h"
#include "quen/actions/encoded_action.h"
#include "quen/actions/resource.h"

namespace quen::actions {

// An application's published resources and the decoders of the action kinds this participant
// can apply. Built fresh for each catalogue or invocation; nothing is shared between threads.
class ActionRegistry {
 public:
  ActionRegistry() = default;

  void add_resource(Resource resource);
  void add_resources(std::vector<Resource> resources);
  // Adds resources that a cache keeps for many registries, without copying them while they are
  // all this registry has; they are copied only when more are added.
  void share_resources(std::shared_ptr<const std::vector<Resource>> resources);
  const std::vector<Resource>& resources() const { return shared_ ? *shared_ : resources_; }

  // Registers (or replaces) the decoder of `kind`.
  void register_kind(std::string kind, Decoder decoder);
  bool knows_kind(std::string_view kind) const;

  // Turns an encoded action into a record; a kind without decoder is a DecodeError too.
  std::expected<std::unique_ptr<DocumentAction>, DecodeError> decode(
      const EncodedAction& encoded) const;

 private:
  // Made owned (copied) before anything is added to shared resources.
  void own_resources();

  std::vector<Resource> resources_;
  std::shared_ptr<const std::vector<Resource>> shared_;
  std::map<std::string, Decoder, std::less<>> decoders_;
};

}  // namespace quen::actions
