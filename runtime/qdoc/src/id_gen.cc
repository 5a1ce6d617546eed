#include "quen/qdoc/id_gen.h"

#include <openssl/sha.h>

#include <random>

namespace quen::qdoc {
namespace {

constexpr std::size_t kPrefixHexDigits = 12;  // 48 bits

std::string base36(std::uint64_t n) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[n % 36]);
    n /= 36;
  } while (n != 0);
  return out;
}

}  // namespace

// The prefix mixes the actor with a random nonce: the same actor may run again later (an agent
// restarts under its name) and must not mint ids it minted before.
IdGen IdGen::from_actor_hex(std::string_view actor_hex) {
  std::random_device random;
  std::string seed(actor_hex);
  seed.push_back('/');
  for (int i = 0; i < 4; ++i) {
    auto word = random();
    seed.append(reinterpret_cast<const char*>(&word), sizeof word);
  }
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(seed.data()), seed.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string prefix;
  for (std::size_t i = 0; prefix.size() < kPrefixHexDigits; ++i) {
    prefix.push_back(kHex[digest[i] >> 4]);
    prefix.push_back(kHex[digest[i] & 15]);
  }
  return IdGen(std::move(prefix));
}

IdGen IdGen::with_prefix(std::string prefix) { return IdGen(std::move(prefix)); }

std::string IdGen::mint() { return prefix_ + "-" + base36(next_++); }

}  // namespace quen::qdoc
