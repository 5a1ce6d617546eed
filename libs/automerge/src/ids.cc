// Identities and scalar values: hex forms, ordering and printing.
#include <cstring>
#include <random>

#include "automerge/automerge.h"

namespace automerge {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string to_hex(const std::uint8_t* data, std::size_t size) {
  std::string out(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = kHexDigits[data[i] >> 4];
    out[2 * i + 1] = kHexDigits[data[i] & 15];
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) {
    return std::unexpected(
        Error{ErrorCode::InvalidArgument, "hex string has an odd number of digits"});
  }
  std::string out(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    int hi = hex_digit(hex[2 * i]);
    int lo = hex_digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      return std::unexpected(
          Error{ErrorCode::InvalidArgument, "invalid hex digit in \"" + std::string(hex) + "\""});
    }
    out[i] = static_cast<char>(hi * 16 + lo);
  }
  return out;
}

}  // namespace

ActorId ActorId::random() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string raw(16, '\0');
  for (std::size_t i = 0; i < 16; i += 8) {
    std::uint64_t v = rng();
    std::memcpy(raw.data() + i, &v, 8);
  }
  return from_raw(std::move(raw));
}

Result<ActorId> ActorId::from_hex(std::string_view hex) {
  auto raw = automerge::from_hex(hex);
  if (!raw) return std::unexpected(raw.error());
  return from_raw(std::move(*raw));
}

std::string ActorId::hex() const {
  return to_hex(reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size());
}

std::strong_ordering operator<=>(const ActorId& a, const ActorId& b) {
  std::size_t n = std::min(a.bytes_.size(), b.bytes_.size());
  int c = n == 0 ? 0 : std::memcmp(a.bytes_.data(), b.bytes_.data(), n);
  if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.bytes_.size() <=> b.bytes_.size();
}

ChangeHash::ChangeHash(std::span<const std::uint8_t, 32> b) { std::memcpy(bytes_, b.data(), 32); }

Result<ChangeHash> ChangeHash::from_hex(std::string_view hex) {
  if (hex.size() != 64) {
    return std::unexpected(Error{ErrorCode::InvalidArgument, "a change hash has 64 hex digits"});
  }
  auto raw = automerge::from_hex(hex);
  if (!raw) return std::unexpected(raw.error());
  return ChangeHash(
      std::span<const std::uint8_t, 32>(reinterpret_cast<const std::uint8_t*>(raw->data()), 32));
}

std::string ChangeHash::hex() const { return to_hex(bytes_, 32); }

bool operator==(const ChangeHash& a, const ChangeHash& b) {
  return std::memcmp(a.bytes_, b.bytes_, 32) == 0;
}

std::strong_ordering operator<=>(const ChangeHash& a, const ChangeHash& b) {
  int c = std::memcmp(a.bytes_, b.bytes_, 32);
  return c < 0   ? std::strong_ordering::less
         : c > 0 ? std::strong_ordering::greater
                 : std::strong_ordering::equal;
}

std::string ObjId::to_string() const {
  if (is_root()) return "_root";
  return std::to_string(counter_) + "@" + actor_.hex();
}

Result<ObjId> ObjId::from_string(std::string_view text) {
  if (text == "_root") return ObjId::root();
  auto at = text.find('@');
  if (at == std::string_view::npos || at == 0) {
    return std::unexpected(Error{ErrorCode::InvalidArgument,
                                 "object id \"" + std::string(text) + "\" is not counter@actor"});
  }
  std::uint64_t counter = 0;
  for (char c : text.substr(0, at)) {
    if (c < '0' || c > '9' || counter > (UINT64_MAX - 9) / 10) {
      return std::unexpected(Error{ErrorCode::InvalidArgument,
                                   "object id \"" + std::string(text) + "\" has a bad counter"});
    }
    counter = counter * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (counter == 0) {
    return std::unexpected(
        Error{ErrorCode::InvalidArgument, "object id \"" + std::string(text) + "\" has counter 0"});
  }
  auto actor = ActorId::from_hex(text.substr(at + 1));
  if (!actor) return std::unexpected(actor.error());
  return ObjId(counter, std::move(*actor));
}

std::string ScalarValue::to_string() const {
  struct Visitor {
    std::string operator()(Null) const { return "null"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(std::uint64_t v) const { return std::to_string(v) + "u"; }
    std::string operator()(double v) const { return std::to_string(v); }
    std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
    std::string operator()(const automerge::Bytes& b) const {
      return "0x" + to_hex(b.data(), b.size());
    }
    std::string operator()(Counter c) const { return "counter(" + std::to_string(c.value) + ")"; }
    std::string operator()(Timestamp t) const {
      return "timestamp(" + std::to_string(t.millis) + ")";
    }
    std::string operator()(const UnknownValue& u) const {
      return "unknown(" + std::to_string(u.type_code) + ", 0x" +
             to_hex(u.bytes.data(), u.bytes.size()) + ")";
    }
  };
  return std::visit(Visitor{}, v_);
}

}  // namespace automerge
