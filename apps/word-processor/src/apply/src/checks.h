#pragma once

#include <automerge/automerge.h>

#include "indexed_view.h"
#include "quen/qdoc/doc_mut.h"
#include "quen/wp/word_processor_action.h"

// The first phase of apply: whether a record fits the document as it stands. Nothing here
// writes. Each variant has its own overload of `passes`.
namespace quen::wp::detail {

using Action = WordProcessorAction;

struct CheckInput {
  const automerge::Document& doc;
  const qdoc::DocMut& handle;
  const IndexedView& view;
};

// A splice is checked against the stored document directly, without a view.
bool passes_splice(const Action::SpliceText& action, const automerge::Document& doc,
                   const qdoc::DocMut& handle);

// Text and selections.
bool passes(const Action::ReplaceSelection& action, const CheckInput& in);
bool passes(const Action::SetMark& action, const CheckInput& in);
bool passes(const Action::PasteFragment& action, const CheckInput& in);
// Paragraph formatting, attributes, styles, margins and images.
bool passes(const Action::SetParagraphStyle& action, const CheckInput& in);
bool passes(const Action::ApplyNamedStyle& action, const CheckInput& in);
bool passes(const Action::SetBlockAttr& action, const CheckInput& in);
bool passes(const Action::SetPageMargins& action, const CheckInput& in);
bool passes(const Action::SetStyleProperty& action, const CheckInput& in);
bool passes(const Action::DeleteStyle& action, const CheckInput& in);
bool passes(const Action::SetImageCrop& action, const CheckInput& in);
bool passes(const Action::SetImageSize& action, const CheckInput& in);
bool passes(const Action::SetImagePlacement& action, const CheckInput& in);
// Blocks, tables and generated content.
bool passes(const Action::InsertTable& action, const CheckInput& in);
bool passes(const Action::EditTable& action, const CheckInput& in);
bool passes(const Action::InsertImage& action, const CheckInput& in);
bool passes(const Action::InsertPageBreak& action, const CheckInput& in);
bool passes(const Action::SplitBlock& action, const CheckInput& in);
bool passes(const Action::InsertField& action, const CheckInput& in);
bool passes(const Action::GenerateToc& action, const CheckInput& in);
bool passes(const Action::InsertParagraph& action, const CheckInput& in);
bool passes(const Action::RemoveBlocks& action, const CheckInput& in);
bool passes(const Action::ReplaceBody& action, const CheckInput& in);
// Review: tracked changes and comments.
bool passes(const Action::AcceptChanges& action, const CheckInput& in);
bool passes(const Action::RejectChanges& action, const CheckInput& in);
bool passes(const Action::ResolveComment& action, const CheckInput& in);
bool passes(const Action::AddComment& action, const CheckInput& in);
bool passes(const Action::ReplyToComment& action, const CheckInput& in);

// Shared by several checks: the named blocks are non-empty, all in the region, and distinct.
bool distinct_existing_blocks(const std::vector<std::string>& blocks, qdoc::Region region,
                              const IndexedView& view);
// Both ends of a selection exist, the start does not come after the end, and the offsets lie
// within their blocks.
bool selection_in_bounds(qdoc::Region region, std::string_view start_block, uint64_t start,
                         std::string_view end_block, uint64_t end, const IndexedView& view);
// The block exists in the region and `at` is within its text.
bool offset_in_block(qdoc::Region region, std::string_view block, uint64_t at,
                     const IndexedView& view);

}  // namespace quen::wp::detail
