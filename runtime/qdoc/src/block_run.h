#pragma once

// Internal: writing a run of new blocks into a block map at once (a Markdown import, a large
// paste). The run's order keys are made in one pass, each block is written with the fewest
// calls the layout allows, the handle's block order is updated in place, and nothing is read
// back from the document while the run is written.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/base/error.h"
#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/types.h"

namespace quen::qdoc::detail {

// A block still to be written: its kind, its text with the marks over it, its attributes. The
// kind and the text are views: what they view outlives the writing. An import holds every block
// at once, so attributes and marks, which most blocks have none of, are kept apart and made
// when the first is added.
struct NewBlock {
  struct Extras {
    Attrs attrs;
    std::vector<InlineMark> marks;
  };

  std::string_view kind;
  std::string_view text;
  std::size_t length = 0;  // characters of `text`
  std::unique_ptr<Extras> extras;

  Attrs& attrs() { return made_extras().attrs; }
  std::vector<InlineMark>& marks() { return made_extras().marks; }
  std::size_t attr_count() const { return extras ? extras->attrs.size() : 0; }

 private:
  Extras& made_extras() {
    if (!extras) extras = std::make_unique<Extras>();
    return *extras;
  }
};

struct RunOptions {
  // The most operations one change may hold. A run that needs more commits what is pending
  // whenever the next write would pass it, so it lands as several changes; a block's text too
  // long for one change is written in pieces.
  std::size_t max_ops_per_change = automerge::kMaxOpsPerChange;
};

// Writes `blocks` in their order right after the block `after` of `block_map`, or after the
// map's last block when `after` is none, and appends their new ids to `ids` when given. Fails,
// writing nothing, when `after` is not a block of the map.
Status insert_run(MutCtx& ctx, const automerge::ObjId& block_map,
                  std::optional<std::string_view> after, std::span<const NewBlock> blocks,
                  std::vector<std::string>* ids, const RunOptions& options = {});

}  // namespace quen::qdoc::detail
