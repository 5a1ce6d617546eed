#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quen::actions {

// Produced content is the resource "quen.content:{hash}" of kind quen.content.
inline constexpr std::string_view kContentResourceKind = "quen.content";

namespace outcome {
// The content hash of a produced resource id when it names content, else none.
std::optional<std::string> content_hash(std::string_view resource_id);
// The resource id that names content with this hash.
std::string content_resource_id(std::string_view hash);
}  // namespace outcome

}  // namespace quen::actions
