#include "quen/actions/outcome.h"

#include <string>

namespace quen::actions::outcome {
namespace {

// A content hash names an immutable content object (the hex SHA-256 of the blob store); any
// plain token of ASCII letters, digits, '-' or '_' is taken, so that no id with a separator or
// white space passes as a hash.
bool is_hash_token(std::string_view text) {
  if (text.empty() || text.size() > 128) return false;
  for (char c : text) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> content_hash(std::string_view resource_id) {
  std::string prefix = std::string(kContentResourceKind) + ":";
  if (!resource_id.starts_with(prefix)) return std::nullopt;
  std::string_view hash = resource_id.substr(prefix.size());
  if (!is_hash_token(hash)) return std::nullopt;
  return std::string(hash);
}

std::string content_resource_id(std::string_view hash) {
  return std::string(kContentResourceKind) + ":" + std::string(hash);
}

}  // namespace quen::actions::outcome
