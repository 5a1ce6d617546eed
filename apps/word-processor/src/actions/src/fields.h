#pragma once

#include <concepts>
#include <string_view>
#include <type_traits>

#include "quen/wp/companions.h"
#include "quen/wp/word_processor_action.h"
#include "quen/wp/word_processor_operation.h"

// One table of fields per record, shared by the JSON writer, the JSON reader and the debug
// rendering, so that the three can never disagree on names or order. The visitor is called as
// f(name, member, has_default).
namespace quen::wp::fields {

#define QUEN_WP_FIELDS(Type, ...)                     \
  template <typename S, typename F>                   \
  requires std::same_as<std::remove_const_t<S>, Type> \
  void visit(S& v, F&& f) { __VA_ARGS__ }

using A = WordProcessorAction;
using O = WordProcessorOperation;

// The names of a table edit's alternatives, in the order of its variant.
inline constexpr std::string_view kTableEditNames[] = {"InsertRow", "InsertColumn", "DeleteRow",
                                                       "DeleteColumn", "Delete"};

QUEN_WP_FIELDS(Span, f("block", v.block, false); f("start", v.start, false);
               f("end", v.end, false);)
QUEN_WP_FIELDS(MarkSpan, f("start", v.start, false); f("end", v.end, false);
               f("name", v.name, false); f("value", v.value, false);)
QUEN_WP_FIELDS(ClipBlock, f("kind", v.kind, false); f("text", v.text, false);
               f("marks", v.marks, false); f("level", v.level, false);
               f("ordered", v.ordered, false); f("align", v.align, false);)
QUEN_WP_FIELDS(TocTarget, f("heading", v.heading, false); f("level", v.level, false);
               f("text", v.text, false); f("page", v.page, false);)

QUEN_WP_FIELDS(TableEdit::InsertRow, f("at", v.at, false);)
QUEN_WP_FIELDS(TableEdit::InsertColumn, f("at", v.at, false);)
QUEN_WP_FIELDS(TableEdit::DeleteRow, f("row", v.row, false);)
QUEN_WP_FIELDS(TableEdit::DeleteColumn, f("column", v.column, false);)
QUEN_WP_FIELDS(TableEdit::Delete, (void)v; (void)f;)

QUEN_WP_FIELDS(A::SpliceText, f("region", v.region, false); f("block", v.block, false);
               f("at", v.at, false); f("del", v.del, false); f("ins", v.ins, false);)
QUEN_WP_FIELDS(A::ReplaceSelection, f("region", v.region, false);
               f("start_block", v.start_block, false); f("start", v.start, false);
               f("end_block", v.end_block, false); f("end", v.end, false); f("ins", v.ins, false);)
QUEN_WP_FIELDS(A::SetMark, f("region", v.region, false); f("spans", v.spans, false);
               f("name", v.name, false); f("value", v.value, false);
               f("also_clear", v.also_clear, true);)
QUEN_WP_FIELDS(A::SetParagraphStyle, f("region", v.region, true); f("blocks", v.blocks, false);
               f("kind", v.kind, false); f("level", v.level, false);
               f("ordered", v.ordered, false);)
QUEN_WP_FIELDS(A::ApplyNamedStyle, f("region", v.region, true); f("blocks", v.blocks, false);
               f("style", v.style, false); f("kind", v.kind, false); f("level", v.level, false);
               f("ordered", v.ordered, false);)
QUEN_WP_FIELDS(A::SetBlockAttr, f("region", v.region, false); f("blocks", v.blocks, false);
               f("key", v.key, false); f("value", v.value, false);)
QUEN_WP_FIELDS(A::SetPageMargins, f("top", v.top, false); f("right", v.right, false);
               f("bottom", v.bottom, false); f("left", v.left, false);)
QUEN_WP_FIELDS(A::SetStyleProperty, f("style", v.style, false); f("key", v.key, false);
               f("value", v.value, false);)
QUEN_WP_FIELDS(A::DeleteStyle, f("style", v.style, false);
               f("fallback_blocks", v.fallback_blocks, false);)
QUEN_WP_FIELDS(A::SetImageCrop, f("block", v.block, false); f("left", v.left, false);
               f("top", v.top, false); f("right", v.right, false); f("bottom", v.bottom, false);)
QUEN_WP_FIELDS(A::SetImageSize, f("block", v.block, false); f("width", v.width, false);
               f("height", v.height, false);)
QUEN_WP_FIELDS(A::SetImagePlacement, f("block", v.block, false); f("anchor", v.anchor, false);
               f("wrap", v.wrap, false); f("x", v.x, false); f("y", v.y, false);
               f("page", v.page, false);)
QUEN_WP_FIELDS(A::InsertTable, f("after", v.after, false); f("rows", v.rows, false);
               f("cols", v.cols, false);)
QUEN_WP_FIELDS(A::EditTable, f("table", v.table, false); f("edit", v.edit, false);)
QUEN_WP_FIELDS(A::InsertImage, f("block", v.block, false); f("at", v.at, false);
               f("bytes", v.bytes, false); f("width", v.width, false);
               f("height", v.height, false);)
QUEN_WP_FIELDS(A::InsertPageBreak, f("region", v.region, true); f("block", v.block, false);
               f("at", v.at, false);)
QUEN_WP_FIELDS(A::SplitBlock, f("region", v.region, false); f("block", v.block, false);
               f("at", v.at, false); f("kind", v.kind, false); f("ordered", v.ordered, false);)
QUEN_WP_FIELDS(A::InsertField, f("region", v.region, false); f("block", v.block, false);
               f("at", v.at, false); f("field", v.field, false);)
QUEN_WP_FIELDS(A::GenerateToc, f("entries", v.entries, false);)
QUEN_WP_FIELDS(A::PasteFragment, f("region", v.region, false);
               f("start_block", v.start_block, false); f("start", v.start, false);
               f("end_block", v.end_block, false); f("end", v.end, false);
               f("blocks", v.blocks, false); f("adopt_first_style", v.adopt_first_style, false);)
QUEN_WP_FIELDS(A::InsertParagraph, f("after", v.after, false); f("text", v.text, false);)
QUEN_WP_FIELDS(A::RemoveBlocks, f("blocks", v.blocks, false);)
QUEN_WP_FIELDS(A::ReplaceBody, f("markdown", v.markdown, false);)
QUEN_WP_FIELDS(A::AcceptChanges, f("id", v.id, false);)
QUEN_WP_FIELDS(A::RejectChanges, f("id", v.id, false);)
QUEN_WP_FIELDS(A::ResolveComment, f("id", v.id, false);)
QUEN_WP_FIELDS(A::AddComment, f("block", v.block, false); f("start", v.start, false);
               f("end", v.end, false); f("author", v.author, false); f("date", v.date, false);
               f("text", v.text, false);)
QUEN_WP_FIELDS(A::ReplyToComment, f("comment", v.comment, false); f("author", v.author, false);
               f("date", v.date, false); f("text", v.text, false);)

QUEN_WP_FIELDS(O::Open, f("path", v.path, false);)
QUEN_WP_FIELDS(O::Save, f("path", v.path, false);)
QUEN_WP_FIELDS(O::SaveAs, f("path", v.path, false);)
QUEN_WP_FIELDS(O::Find, (void)v; (void)f;)
QUEN_WP_FIELDS(O::ZoomIn, (void)v; (void)f;)
QUEN_WP_FIELDS(O::ZoomOut, (void)v; (void)f;)
QUEN_WP_FIELDS(O::ZoomReset, (void)v; (void)f;)
QUEN_WP_FIELDS(O::ToggleSpellcheck, (void)v; (void)f;)
QUEN_WP_FIELDS(O::ToggleMarkup, (void)v; (void)f;)
QUEN_WP_FIELDS(O::ToggleStyles, (void)v; (void)f;)
QUEN_WP_FIELDS(O::ToggleRuler, (void)v; (void)f;)
QUEN_WP_FIELDS(O::ToggleOutline, (void)v; (void)f;)
QUEN_WP_FIELDS(O::ToggleHistory, (void)v; (void)f;)
QUEN_WP_FIELDS(O::NavigateTo, f("block", v.block, false); f("start", v.start, false);
               f("end", v.end, false);)
QUEN_WP_FIELDS(O::ShowRevision, f("index", v.index, false);)

#undef QUEN_WP_FIELDS

// Field names in order.
template <typename S>
std::vector<std::string_view> names() {
  std::vector<std::string_view> out;
  S probe{};
  visit(probe, [&](std::string_view name, auto&, bool) { out.push_back(name); });
  return out;
}

}  // namespace quen::wp::fields
