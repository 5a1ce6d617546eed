#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/types.h"

// Small text and block steps that several edits share.
namespace quen::wp::detail {

// The block's text as it is now, inside the open transaction ("" when it has none).
std::string current_text(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block);

// Splices with offsets and counts clamped to the largest signed 64-bit value.
void splice(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block, uint64_t at,
            uint64_t del, std::string_view ins);

// Takes the block's text from character `at` to its end (the tail) and, when it is not empty,
// splices it out of the block.
std::string cut_tail(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block, uint64_t at);

// Inserts a block of `kind` after `after` in the region; none when the model yields no id.
std::optional<std::string> insert_after(qdoc::MutCtx& ctx, qdoc::Region region,
                                        std::optional<std::string_view> after,
                                        std::string_view kind);

// Sets a block's kind in any region.
void set_kind(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block,
              std::string_view kind);

void set_attr(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block, std::string_view key,
              qdoc::AttrValue value);

}  // namespace quen::wp::detail
