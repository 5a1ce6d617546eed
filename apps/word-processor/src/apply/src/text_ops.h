#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quen/base/error.h"
#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/types.h"

// Small text and block steps that several edits share.
namespace quen::wp::detail {

// The block's text as it is now, inside the open transaction ("" when it has none).
std::string current_text(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block);

// Every step returns the document model's status: an edit that passed its checks can still
// fail in the model, and then the whole action fails and is rolled back.

// Splices with offsets and counts clamped to the largest signed 64-bit value.
[[nodiscard]] Status splice(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block,
                            uint64_t at, uint64_t del, std::string_view ins);

// Takes the block's text from character `at` to its end (the tail) and, when it is not empty,
// splices it out of the block.
[[nodiscard]] Result<std::string> cut_tail(qdoc::MutCtx& ctx, qdoc::Region region,
                                           std::string_view block, uint64_t at);

// Inserts a block of `kind` after `after` in the region (at the region's start without one).
[[nodiscard]] Result<std::string> insert_after(qdoc::MutCtx& ctx, qdoc::Region region,
                                               std::optional<std::string_view> after,
                                               std::string_view kind);

// Sets a block's kind in any region.
[[nodiscard]] Status set_kind(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block,
                              std::string_view kind);

[[nodiscard]] Status set_attr(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block,
                              std::string_view key, qdoc::AttrValue value);

// A block, comment or other object the model should have created, or the error that it did not.
[[nodiscard]] Result<std::string> created(std::optional<std::string> id, std::string_view what);

}  // namespace quen::wp::detail
