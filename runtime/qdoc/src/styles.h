#pragma once

// Internal: named styles in the root's "styles" map. A deleted style keeps its entry with
// "deleted" = true so that concurrent edits of its properties cannot bring it back.

#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/base/error.h"
#include "quen/qdoc/types.h"

namespace quen::qdoc::styles {

inline constexpr std::string_view kDeleted = "deleted";

// The six built-in styles with their default properties.
Status write_builtins(automerge::Document& doc);
std::vector<Style> read_live(const automerge::Document& doc);
bool is_deleted(const automerge::Document& doc, std::string_view style);
Status set(automerge::Document& doc, std::string_view style, const Attrs& props);
Status tombstone(automerge::Document& doc, std::string_view style);

}  // namespace quen::qdoc::styles
