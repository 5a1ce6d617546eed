#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/actions/registry.h"
#include "quen/actions/resource.h"
#include "quen/qdoc/reading.h"
#include "quen/qdoc/types.h"
#include "quen/wp/revision_listing.h"
#include "quen/wp/writer_view.h"

// What may be done to a word-processor document, published as a tree of resources.
namespace quen::wp {

// The resource tree for a view of the document: a list holding exactly the document resource.
// Never fails: a document that cannot be opened yields the commands that need no document.
std::vector<actions::Resource> build_writer_resources(const WriterView& view,
                                                      const automerge::Document& doc);
// The same tree from a reading of the document the caller already holds (`content`, read with
// at least `catalogue_reading(view, doc)`).
std::vector<actions::Resource> build_writer_resources(const WriterView& view,
                                                      const automerge::Document& doc,
                                                      const qdoc::View& content);

// How much of the document's blocks the tree needs: the text of headings, table cells and the
// blocks holding search hits; the attributes of images and cells, and of every block when the
// document has styles of its own (deleting one names the blocks that use it); no marks.
qdoc::model::Reading catalogue_reading(const WriterView& view, const automerge::Document& doc);

// The word processor's action registry for the agent: the resources of the view an editing
// focus gives, and the "word-processor.action" kind registered for applying.
actions::ActionRegistry writer_registry(const automerge::Document& doc,
                                        std::optional<std::string_view> focus_block);
// The same registry from a reading of the document the caller already holds (`content`, read
// with at least `catalogue_reading(WriterView{}, doc)`).
actions::ActionRegistry writer_registry(const automerge::Document& doc, const qdoc::View& content,
                                        std::optional<std::string_view> focus_block);
// The same registry with the document's history listed by the caller (kept from look to look).
actions::ActionRegistry writer_registry(const automerge::Document& doc, const qdoc::View& content,
                                        std::optional<std::string_view> focus_block,
                                        const RevisionListing& history);

}  // namespace quen::wp
