#pragma once

#include <string>
#include <string_view>

// Case folding for the ASCII letters only: protocol words (header names, URL schemes, log levels,
// option values) compare without regard to case, and no locale may change what they mean.
namespace quen {

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

constexpr bool equals_ascii_insensitive(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

constexpr bool starts_with_ascii_insensitive(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equals_ascii_insensitive(text.substr(0, prefix.size()), prefix);
}

}  // namespace quen
