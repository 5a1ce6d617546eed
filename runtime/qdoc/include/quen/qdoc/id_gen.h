#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quen::qdoc {

// Mints ids for new blocks, comments, tables, changes and notes. Ids from two generators never
// collide: each generator starts from a prefix derived from its actor and a random nonce, and
// counts up from there. Ids are short lower-case ASCII texts (letters, digits and "-").
class IdGen {
 public:
  // A generator for the actor with this hexadecimal id.
  static IdGen from_actor_hex(std::string_view actor_hex);
  // A generator with a fixed prefix and no randomness, for reproducible tests.
  static IdGen with_prefix(std::string prefix);

  std::string mint();

  const std::string& prefix() const { return prefix_; }

 private:
  explicit IdGen(std::string prefix) : prefix_(std::move(prefix)) {}
  std::string prefix_;
  std::uint64_t next_ = 0;
};

}  // namespace quen::qdoc
