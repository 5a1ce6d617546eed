#pragma once

// Internal: lookups and writes shared by the DocMut mutations.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <automerge/automerge.h>

#include "quen/base/error.h"
#include "quen/qdoc/doc_mut.h"

namespace quen::qdoc::mut {

Result<automerge::ObjId> region_map(MutCtx& ctx, Region region);
Result<automerge::ObjId> block_map(MutCtx& ctx, const automerge::ObjId& blocks,
                                   std::string_view block);
// The block's text object; a block that holds its text as a plain string (or none) gets a text
// object with that content.
Result<automerge::ObjId> block_text(MutCtx& ctx, const automerge::ObjId& blocks,
                                    std::string_view block);
Result<automerge::ObjId> region_text(MutCtx& ctx, Region region, std::string_view block);

// Inserts a new empty block into any block map (a region, a comment or note body).
std::optional<std::string> insert_block(MutCtx& ctx, const automerge::ObjId& blocks,
                                        std::optional<std::string_view> after,
                                        std::string_view kind);

// Removes a block from a block map.
Status erase_block(MutCtx& ctx, const automerge::ObjId& blocks, std::string_view block);

// Splice with offsets clamped to the text.
Status splice(MutCtx& ctx, const automerge::ObjId& text, std::uint64_t at, std::uint64_t del,
              std::string_view ins);

// How a mark grows when text is typed at its edges: formatting grows at its end, anchors,
// links and authorship never grow.
automerge::Expand expand_for(std::string_view mark_name);

Status mark(MutCtx& ctx, const automerge::ObjId& text, std::uint64_t start, std::uint64_t end,
            std::string_view name, const automerge::ScalarValue& value);
Status unmark(MutCtx& ctx, const automerge::ObjId& text, std::uint64_t start, std::uint64_t end,
              std::string_view name);

// The record map of `id` inside a root map ("comments", "changes", ...), or an error.
Result<automerge::ObjId> record(MutCtx& ctx, std::string_view root_key, std::string_view id);

}  // namespace quen::qdoc::mut
