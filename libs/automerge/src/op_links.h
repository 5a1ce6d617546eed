// The successor and predecessor lists of an op. Most ops have at most one of each (a deleted
// character has one successor, its delete one predecessor), so a list of one is held in the op
// itself and only longer lists take link records from a table, newest first. A list of one is
// always held inline: taking an item off a list of two puts the other back into the op, so
// that a transaction rolled back leaves every list exactly as it found it.
#pragma once

#include <cstdint>

#include "growing_table.h"
#include "hash_index.h"

namespace automerge::detail {

struct SuccLink {
  std::uint32_t op;
  std::uint32_t next;
};
using LinkTable = GrowingTable<SuccLink>;

// Calls f(item) for each item of the list in `head`, newest first; `single` says that `head`
// is the one item itself rather than the first link.
template <class F>
inline void for_each_link(const LinkTable& links, std::uint32_t head, bool single, F&& f) {
  if (single) {
    f(head);
    return;
  }
  for (auto l = head; l != kNone; l = links[l].next) f(links[l].op);
}

// Puts `item` first in the list in `head`; returns the list's new `single`.
inline bool push_link(LinkTable& links, std::uint32_t& head, bool single, std::uint32_t item) {
  if (head == kNone) {
    head = item;
    return true;
  }
  if (single) {
    links.push_back({head, kNone});
    head = static_cast<std::uint32_t>(links.size() - 1);
  }
  links.push_back({item, head});
  head = static_cast<std::uint32_t>(links.size() - 1);
  return false;
}

// Takes the first item off the non-empty list in `head`: returns it and the list's new
// `single`.
struct PoppedLink {
  std::uint32_t item;
  bool single;
};
inline PoppedLink pop_link(const LinkTable& links, std::uint32_t& head, bool single) {
  if (single) {
    const auto item = head;
    head = kNone;
    return {item, false};
  }
  const SuccLink first = links[head];
  head = first.next;
  if (head != kNone && links[head].next == kNone) {
    head = links[head].op;
    return {first.op, true};
  }
  return {first.op, false};
}

}  // namespace automerge::detail
