#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace quen::wp {

// The value of an inline mark: Bool, Int or Str, in that order. Built through the named
// constructors so that a string literal never turns into a boolean.
struct MarkValue {
  std::variant<bool, int64_t, std::string> value;

  static MarkValue Bool(bool v) { return {v}; }
  static MarkValue Int(int64_t v) { return {v}; }
  static MarkValue Str(std::string v) { return {std::move(v)}; }
  friend bool operator==(const MarkValue&, const MarkValue&) = default;
};

// The value of a block attribute or style property: Bool, Int, Float or Str, in that order.
struct AttrValue {
  std::variant<bool, int64_t, double, std::string> value;

  static AttrValue Bool(bool v) { return {v}; }
  static AttrValue Int(int64_t v) { return {v}; }
  static AttrValue Float(double v) { return {v}; }
  static AttrValue Str(std::string v) { return {std::move(v)}; }
  friend bool operator==(const AttrValue&, const AttrValue&) = default;
};

}  // namespace quen::wp
