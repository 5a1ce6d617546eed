#pragma once

#include <string>
#include <vector>

#include "indexed_view.h"
#include "quen/base/error.h"
#include "quen/qdoc/doc_mut.h"
#include "quen/wp/word_processor_action.h"

// The second phase of apply: the edit of a record that passed every check. Each variant has its
// own overload of `perform`. A document call that fails ends the edit with its error; the caller
// rolls back whatever the edit wrote before, so an action is applied whole or not at all.
namespace quen::wp::detail {

using Action = WordProcessorAction;

// Edits write to the body; the other regions only ever change through their own records.
inline constexpr qdoc::Region kBody = qdoc::Region::Body;

struct EditInput {
  qdoc::MutCtx& ctx;
  // The document as it stood before the first write (the checks' view).
  const IndexedView& before;
};

[[nodiscard]] Status perform_splice(const Action::SpliceText& action, qdoc::MutCtx& ctx);

// Text and selections.
[[nodiscard]] Status perform(const Action::ReplaceSelection& action, EditInput& in);
[[nodiscard]] Status perform(const Action::SetMark& action, EditInput& in);
[[nodiscard]] Status perform(const Action::PasteFragment& action, EditInput& in);
// Paragraph formatting, attributes, styles, margins and images.
[[nodiscard]] Status perform(const Action::SetParagraphStyle& action, EditInput& in);
[[nodiscard]] Status perform(const Action::ApplyNamedStyle& action, EditInput& in);
[[nodiscard]] Status perform(const Action::SetBlockAttr& action, EditInput& in);
[[nodiscard]] Status perform(const Action::SetPageMargins& action, EditInput& in);
[[nodiscard]] Status perform(const Action::SetStyleProperty& action, EditInput& in);
[[nodiscard]] Status perform(const Action::DeleteStyle& action, EditInput& in);
[[nodiscard]] Status perform(const Action::SetImageCrop& action, EditInput& in);
[[nodiscard]] Status perform(const Action::SetImageSize& action, EditInput& in);
[[nodiscard]] Status perform(const Action::SetImagePlacement& action, EditInput& in);
// Tables.
[[nodiscard]] Status perform(const Action::InsertTable& action, EditInput& in);
[[nodiscard]] Status perform(const Action::EditTable& action, EditInput& in);
// Blocks and generated content.
[[nodiscard]] Status perform(const Action::InsertImage& action, EditInput& in);
[[nodiscard]] Status perform(const Action::InsertPageBreak& action, EditInput& in);
[[nodiscard]] Status perform(const Action::SplitBlock& action, EditInput& in);
[[nodiscard]] Status perform(const Action::InsertField& action, EditInput& in);
[[nodiscard]] Status perform(const Action::GenerateToc& action, EditInput& in);
[[nodiscard]] Status perform(const Action::InsertParagraph& action, EditInput& in);
[[nodiscard]] Status perform(const Action::RemoveBlocks& action, EditInput& in);
[[nodiscard]] Status perform(const Action::ReplaceBody& action, EditInput& in);
// Review.
[[nodiscard]] Status perform(const Action::AcceptChanges& action, EditInput& in);
[[nodiscard]] Status perform(const Action::RejectChanges& action, EditInput& in);
[[nodiscard]] Status perform(const Action::ResolveComment& action, EditInput& in);
[[nodiscard]] Status perform(const Action::AddComment& action, EditInput& in);
[[nodiscard]] Status perform(const Action::ReplyToComment& action, EditInput& in);

// Every tracked change id in the order settling all of them takes: from the end of the
// document to its start, changes without a range first.
std::vector<std::string> changes_from_the_end(qdoc::MutCtx& ctx);

// Deletes a selection as ReplaceSelection does, then inserts `ins` (may be empty).
[[nodiscard]] Status replace_range(qdoc::MutCtx& ctx, const IndexedView& before,
                                   qdoc::Region region, std::string_view start_block,
                                   uint64_t start, std::string_view end_block, uint64_t end,
                                   std::string_view ins);

}  // namespace quen::wp::detail
