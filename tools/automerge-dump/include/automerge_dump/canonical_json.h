// The canonical JSON of a document (tests/interop/CANONICAL.md): values with all conflicts,
// text with marks, heads and changes. The reference script prints the same text for the same
// bytes, so documents compare as strings.
#pragma once

#include <automerge/automerge.h>

#include <string>

namespace automerge_dump {

std::string canonical_json(const automerge::Document& doc, bool pretty = false);

}  // namespace automerge_dump
