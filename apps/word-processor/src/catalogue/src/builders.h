#pragma once

#include <optional>
#include <vector>

#include <automerge/automerge.h>

#include "quen/actions/resource.h"
#include "quen/qdoc/types.h"
#include "quen/wp/revision_listing.h"
#include "quen/wp/writer_view.h"

// The parts of the word-processor resource tree, each built from the view and the document.
namespace quen::wp::detail {

// The operations that need no document: file and window commands, "insert-table", and what the
// selection or the selected text offers (with the selection's own child resource).
void add_view_commands(actions::Resource& document, const WriterView& view);
// Placing content, page breaks and alignments at the caret.
void add_caret_commands(actions::Resource& document, const WriterView& view);

// The window's search results, at most 64 distinct hits; none without hits.
std::optional<actions::Resource> search_results(const WriterView& view, const qdoc::View& doc);
// Comments and tracked changes.
actions::Resource review_resource(const qdoc::View& doc);
// The most recent changes of the document's history; none for an empty history.
std::optional<actions::Resource> revisions_resource(const RevisionListing& history);
actions::Resource notes_resource(const qdoc::View& doc);
actions::Resource bookmarks_resource(const qdoc::View& doc);
actions::Resource styles_resource(const qdoc::View& doc);
// One resource per image, table and heading of the Body, in that order.
void add_content_resources(actions::Resource& document, const qdoc::View& doc);

}  // namespace quen::wp::detail
