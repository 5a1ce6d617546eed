#include "quen/wp/short_label.h"

#include "quen/base/unicode.h"

namespace quen::wp {

std::string short_label(std::string_view text, std::string_view fallback) {
  constexpr size_t kMaxChars = 48;
  constexpr size_t kKeptChars = 45;
  std::string joined;
  size_t chars = 0;
  bool pending_space = false;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    const char32_t c = unicode::decode_next(text, pos);
    if (unicode::is_white_space(c)) {
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) {
      joined += ' ';
      ++chars;
      pending_space = false;
    }
    joined.append(text.substr(start, pos - start));
    ++chars;
  }
  if (joined.empty()) return std::string(fallback);
  if (chars <= kMaxChars) return joined;
  std::string label(unicode::slice(joined, 0, kKeptChars));
  label += "\u2026";
  return label;
}

}  // namespace quen::wp
