#include <algorithm>

#include "quen/base/unicode.h"
#include "quen/chat/catalogue.h"

namespace quen::chat {

std::vector<Mention> recognise_mentions(std::string_view text,
                                        const std::vector<MentionCandidate>& members) {
  // Longest names first, so that "@DevOps" is not taken for "@Dev"; equal lengths keep order.
  std::vector<const MentionCandidate*> ordered;
  for (const auto& member : members)
    if (!member.name.empty()) ordered.push_back(&member);
  std::ranges::stable_sort(ordered, [](const MentionCandidate* a, const MentionCandidate* b) {
    return a->name.size() > b->name.size();
  });

  // Compare case-insensitively only when lower-casing keeps every byte offset where it was.
  const std::string lowered = unicode::to_lower(text);
  const bool folded = lowered.size() == text.size();
  const std::string_view haystack = folded ? std::string_view(lowered) : text;
  std::vector<std::pair<const MentionCandidate*, std::string>> names;
  for (const auto* member : ordered) {
    if (!folded) {
      names.emplace_back(member, member->name);
      continue;
    }
    std::string name = unicode::to_lower(member->name);
    if (name.size() != member->name.size()) continue;
    names.emplace_back(member, std::move(name));
  }

  std::vector<Mention> found;
  size_t pos = 0;
  char32_t previous = 0;
  bool at_start = true;
  while (pos < text.size()) {
    const size_t at = pos;
    const char32_t c = unicode::decode_next(text, pos);
    const bool counts = c == U'@' && (at_start || unicode::is_white_space(previous));
    at_start = false;
    previous = c;
    if (!counts) continue;
    for (const auto& [member, name] : names) {
      if (haystack.substr(pos).starts_with(name)) {
        const size_t end = pos + name.size();
        if (end < text.size()) {
          size_t next = end;
          if (unicode::is_alphanumeric(unicode::decode_next(text, next))) continue;
        }
        found.push_back({member->user, at, 1 + name.size(), member->is_agent});
        // Resume right after the name; what precedes the next character is the name's end.
        size_t last = pos;
        char32_t last_char = 0;
        while (last < end) last_char = unicode::decode_next(text, last);
        pos = end;
        previous = last_char;
        break;
      }
    }
  }
  return found;
}

}  // namespace quen::chat
