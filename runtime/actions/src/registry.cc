#include "quen/actions/registry.h"

#include <fmt/format.h>

namespace quen::actions {

void ActionRegistry::own_resources() {
  if (!shared_) return;
  resources_ = *shared_;
  shared_.reset();
}

void ActionRegistry::add_resource(Resource resource) {
  own_resources();
  resources_.push_back(std::move(resource));
}

void ActionRegistry::add_resources(std::vector<Resource> resources) {
  own_resources();
  if (resources_.empty()) {
    resources_ = std::move(resources);
    return;
  }
  for (auto& resource : resources) resources_.push_back(std::move(resource));
}

void ActionRegistry::share_resources(std::shared_ptr<const std::vector<Resource>> resources) {
  if (!resources) return;
  if (!shared_ && resources_.empty()) {
    shared_ = std::move(resources);
    return;
  }
  own_resources();
  resources_.insert(resources_.end(), resources->begin(), resources->end());
}

void ActionRegistry::register_kind(std::string kind, Decoder decoder) {
  decoders_.insert_or_assign(std::move(kind), std::move(decoder));
}

bool ActionRegistry::knows_kind(std::string_view kind) const {
  return decoders_.find(kind) != decoders_.end();
}

std::expected<std::unique_ptr<DocumentAction>, DecodeError> ActionRegistry::decode(
    const EncodedAction& encoded) const {
  auto it = decoders_.find(encoded.kind);
  if (it == decoders_.end() || !it->second) {
    return std::unexpected(
        DecodeError{encoded.kind, fmt::format("no decoder is registered for {}", encoded.kind)});
  }
  auto decoded = it->second(encoded.payload);
  if (decoded && !*decoded) {
    return std::unexpected(
        DecodeError{encoded.kind, fmt::format("the decoder of {} produced nothing", encoded.kind)});
  }
  return decoded;
}

}  // namespace quen::actions
