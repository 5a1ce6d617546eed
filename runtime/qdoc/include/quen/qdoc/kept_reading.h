#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <automerge/automerge.h>

#include "quen/base/error.h"
#include "quen/qdoc/reading.h"
#include "quen/qdoc/types.h"

namespace quen::qdoc::model {

// A reading of a word-processor document that is kept current from the CRDT library's change
// reports instead of being read again whole: after a merge or a local commit only the blocks
// the change touched are read again, and the records (comments, changes, notes, fields,
// bookmarks, styles, meta) only when something outside the regions changed or, since records
// sort by their anchors, when blocks changed beside records anchored in them.
//
// A kept reading is a value: copying one keeps the older reading intact while the copy moves on.
struct KeptReading {
  View view;
  // The text objects outside the regions (comments', notes' and records' texts) with their
  // contents, so that the state before an edit is at hand without reading the document.
  std::unordered_map<automerge::ObjId, std::string> other_texts;

  // Reads `doc` whole; `reading` says how much of each region block (its text_objects is not
  // used: the kept reading records the texts itself). Fails when `doc` has no word-processor
  // schema.
  static Result<KeptReading> read(const automerge::Document& doc, Reading reading = {});

  // Brings the reading up to `doc` as it is now, given the report of what changed since the
  // reading was made (or last brought up). False when the report cannot be followed piece by
  // piece (a region map replaced, the whole document loaded, a large structural change): the
  // caller reads afresh, and this reading is left in no defined state.
  bool follow(const automerge::Document& doc, const automerge::ChangeReport& report);

  // Where the block whose text object `text` is stands now, when the reading read that block's
  // text. Positions are not kept per block (a block inserted near the top would move all the
  // others): a block is found by its order key among the sorted blocks.
  std::optional<TextOwner> text_owner(const automerge::ObjId& text) const;
  // The text object of every region block whose text was read, and where the block stands.
  TextObjects texts() const;

  // A region block by id, and where it stands; none when the reading has no such block.
  const Block* block(Region region, const std::string& id) const;
  std::optional<std::size_t> position(Region region, const std::string& id) const;
  // The blocks of a region the last follow read again, each once, including blocks it found
  // gone: a reader that keeps something of its own per block brings only these up to date.
  const std::vector<std::string>& touched(Region region) const {
    return touched_[static_cast<std::size_t>(region)];
  }

  // How many blocks the last follow read again; for tests and measurements.
  std::size_t blocks_reread() const { return blocks_reread_; }

 private:
  // What places a block among the others (its order key, also kept in the view's block) and
  // the objects it lives in.
  struct BlockPlace {
    bool has_order = false;
    std::string order;
    automerge::ObjId map;
    std::optional<automerge::ObjId> attrs;
    std::optional<automerge::ObjId> text;
  };
  struct Owner {
    Region region = Region::Body;
    std::string block;
  };

  // Where the block stands in its region's blocks; none when it is not there.
  std::optional<std::size_t> position_of(Region region, const std::string& id,
                                         const BlockPlace& place) const;
  void forget_objects(const BlockPlace& place);
  void own_objects(Region region, const std::string& id, const BlockPlace& place);
  bool follow_region(const automerge::Document& doc, Region region,
                     const std::vector<std::string>& dirty);

  Reading reading_;
  std::array<std::optional<automerge::ObjId>, 3> region_maps_;
  std::array<std::unordered_map<std::string, BlockPlace>, 3> places_;
  std::unordered_map<automerge::ObjId, Owner> owners_;
  std::array<std::vector<std::string>, 3> touched_;
  std::size_t blocks_reread_ = 0;
};

}  // namespace quen::qdoc::model
