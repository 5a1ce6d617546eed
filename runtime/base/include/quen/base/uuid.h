#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quen {

// A 128-bit UUID. Rooms and invocations are written in the hyphenated lower-case form.
class Uuid {
 public:
  Uuid() = default;
  explicit Uuid(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

  static Uuid v4();
  static Uuid nil() { return Uuid(); }
  // Accepts the hyphenated, simple (32 hex digits), braced and "urn:uuid:" forms, any case.
  static std::optional<Uuid> parse(std::string_view text);

  std::string hyphenated() const;  // 67e55044-10b1-426f-9247-bb680e5fe0c8
  std::string simple() const;      // 67e5504410b1426f9247bb680e5fe0c8
  bool is_nil() const { return bytes_ == std::array<uint8_t, 16>{}; }
  const std::array<uint8_t, 16>& bytes() const { return bytes_; }

  friend auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<uint8_t, 16> bytes_{};
};

}  // namespace quen
