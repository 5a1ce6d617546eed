#pragma once

// Internal: writing a run of new blocks into a block map at once (a Markdown import, a large
// paste). The run's order keys are made in one pass, each block is written with the fewest
// calls the layout allows, the handle's block order is updated in place, and nothing is read
// back from the document while the run is written.

#include <cstddef>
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
// kind and the text are views: what they view outlives the writing.
struct NewBlock {
  std::string_view kind;
  std::string_view text;
  Attrs attrs;
  std::vector<InlineMark> marks;
  std::size_t length = 0;  // characters of `text`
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
