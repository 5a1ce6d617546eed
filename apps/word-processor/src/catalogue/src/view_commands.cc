// The document's commands that depend only on the editing view.
#include <fmt/format.h>

#include "builders.h"
#include "presets.h"
#include "quen/qdoc/blobstore.h"
#include "quen/wp/binders.h"

namespace quen::wp::detail {
namespace {

using actions::ActionParam;
using Op = WordProcessorOperation;

void add_file_commands(actions::Resource& document) {
  struct File {
    const char* name;
    const char* label;
    FileCommand command;
  };
  const File files[] = {{"open", "Open document", FileCommand::Open},
                        {"save", "Save document", FileCommand::Save},
                        {"save-as", "Save document as", FileCommand::SaveAs}};
  for (const File& file : files) {
    document.with_action(file_command(
        file.name, file.label,
        {ActionParam::optional_text("path",
                                    "Direct filesystem path; omit to open the system file picker")},
        "path (omit to use the system file picker)", file_command_binder(file.command)));
  }
}

void add_window_commands(actions::Resource& document) {
  struct Window {
    const char* name;
    const char* label;
    Op command;
  };
  const Window windows[] = {
      {"find", "Find in document", Op::Find{}},
      {"zoom-in", "Zoom in", Op::ZoomIn{}},
      {"zoom-out", "Zoom out", Op::ZoomOut{}},
      {"zoom-reset", "Reset zoom to 100%", Op::ZoomReset{}},
      {"spellcheck", "Toggle spellcheck", Op::ToggleSpellcheck{}},
      {"markup", "Toggle review markup", Op::ToggleMarkup{}},
      {"styles", "Toggle styles panel", Op::ToggleStyles{}},
      {"ruler", "Toggle ruler", Op::ToggleRuler{}},
      {"outline", "Toggle outline", Op::ToggleOutline{}},
      {"history", "Toggle history", Op::ToggleHistory{}},
  };
  for (const Window& window : windows) {
    document.with_action(window_command(window.name, window.label, window.command));
  }
}

void add_selection_commands(actions::Resource& document, const WriterView& view) {
  const Selection& selection = *view.selection;
  document.with_action(
      argument_edit("replace-selection", "Replace selection",
                    {ActionParam::required_text(
                        "text", "Text that replaces the current selection (empty deletes it)")},
                    "Replacement text for the selected document range",
                    replace_selection_binder(view.region, selection)));

  actions::Resource child(fmt::format("word-processor.selection:{}:{}:{}:{}", selection.start_block,
                                      selection.start, selection.end_block, selection.end),
                          "word_processor.selection", "Current selection");
  child.with_action(argument_edit("replace", "Replace selection",
                                  {ActionParam::required_text("text", "Replacement text")},
                                  "Replacement text for this exact selection",
                                  replace_selection_binder(view.region, selection)));
  document.with_child(std::move(child));

  if (view.region == Region::Body && selection.start_block == selection.end_block &&
      selection.start < selection.end) {
    document.with_action(argument_edit(
        "add-comment", "Add comment",
        {ActionParam::required_text("author", "Comment author"),
         ActionParam::required_text("text", "Comment text"),
         ActionParam::optional_text("date", "ISO-8601 comment date")},
        "Comment text and author for the selected text",
        add_comment_binder(Span{selection.start_block, selection.start, selection.end})));
  }
}

// Content held by this machine's blob store, with the pixel size its headers give.
std::optional<StoredContent> stored_content(std::string_view hash) {
  auto bytes = qdoc::blobstore::get(hash);
  if (!bytes) return std::nullopt;
  const qdoc::blobstore::ImageSize size = qdoc::blobstore::sniff(*bytes);
  return StoredContent{std::move(*bytes), size.width, size.height};
}

}  // namespace

void add_view_commands(actions::Resource& document, const WriterView& view) {
  add_file_commands(document);
  add_window_commands(document);
  document.with_action(record_edit("insert-table", "Insert table",
                                   WordProcessorAction::InsertTable{view.caret_block, 2, 2}));
  if (!view.link_spans.empty()) {
    document.with_action(argument_edit(
        "set-hyperlink", "Add or change hyperlink",
        {ActionParam::required_text(
            "target", "A safe external URL, mail address, or document-local #bookmark target")},
        "Web URL (https://\u2026 or mailto:\u2026) or #bookmark",
        hyperlink_binder(view.region, view.link_spans)));
  }
  if (view.selection) add_selection_commands(document, view);
}

void add_caret_commands(actions::Resource& document, const WriterView& view) {
  document.with_action(content_placement(
      "place-image", "Place image", "Image content produced by the preceding action",
      "Place the single content result of the immediately preceding action at the caret",
      place_content_binder(view.caret_block, view.caret_offset, &stored_content)));
  document.with_action(record_edit(
      "insert-page-break", "Insert page break",
      WordProcessorAction::InsertPageBreak{Region::Body, view.caret_block, view.caret_offset}));
  struct Alignment {
    const char* name;
    const char* label;
    const char* value;
  };
  const Alignment aligns[] = {{"align-left", "Align left", "left"},
                              {"align-center", "Align centre", "center"},
                              {"align-right", "Align right", "right"},
                              {"align-justify", "Justify", "justify"}};
  for (const Alignment& align : aligns) {
    document.with_action(
        record_edit(align.name, align.label,
                    WordProcessorAction::SetBlockAttr{Region::Body, view.target_blocks, "align",
                                                      AttrValue::Str(align.value)}));
  }
}

}  // namespace quen::wp::detail
