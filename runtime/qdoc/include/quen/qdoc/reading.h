#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>

#include <automerge/automerge.h>

#include "quen/qdoc/types.h"

namespace quen::qdoc::model {

// Where a text object read with a region's blocks lives in the View: the region and the
// block's index among that region's blocks.
struct TextOwner {
  Region region = Region::Body;
  std::size_t index = 0;
  friend bool operator==(const TextOwner&, const TextOwner&) = default;
};
using TextObjects = std::unordered_map<automerge::ObjId, TextOwner>;

// How much of each block of the Body, Header and Footer a reading fetches. A block's id, kind
// and order are always read; its attributes, text and marks are most of what reading a large
// document costs, so a reader that needs them only for some blocks says which, and the other
// blocks come back without attributes, with empty text and no marks. Blocks of comments,
// replies and notes are always read whole.
struct Reading {
  // Whether marks are read along with a block's text.
  bool marks = true;
  // Whether to read a block's text, asked with the block as read so far (id, kind, order and
  // any attributes read); every block's text when empty.
  std::function<bool(const Block&)> text_wanted;
  // Whether to read a block's attributes, asked with its id, kind and order; every block's when
  // empty.
  std::function<bool(const Block&)> attrs_wanted;
  // When set, receives the text object of every region block whose text was read, so that a
  // caller can tell which block a text object of the document belongs to without another
  // lookup.
  TextObjects* text_objects = nullptr;

  bool wants_text(const Block& block) const { return !text_wanted || text_wanted(block); }
  bool wants_attrs(const Block& block) const { return !attrs_wanted || attrs_wanted(block); }

  // Ids, kinds, orders and attributes only.
  static Reading outline() {
    Reading reading;
    reading.marks = false;
    reading.text_wanted = [](const Block&) { return false; };
    return reading;
  }
};

}  // namespace quen::qdoc::model
