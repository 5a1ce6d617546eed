// Edits that add, split or remove blocks, and generated content.
#include <string>

#include <fmt/format.h>

#include "convert.h"
#include "edits.h"
#include "quen/base/unicode.h"
#include "quen/qdoc/markdown.h"
#include "text_ops.h"

namespace quen::wp::detail {
namespace {

// A table-of-contents line: two spaces per level below the first, the trimmed text, and the
// page number behind a dotted leader when there is one.
std::string toc_line(const TocTarget& entry) {
  std::string line;
  for (int64_t i = 1; i < entry.level; ++i) line += "  ";
  line += unicode::trim(entry.text);
  if (entry.page) line += fmt::format(" .......... {}", *entry.page);
  return line;
}

// Cuts the block at `at` and moves the tail into a new block of `kind` right after it; returns
// the new block's id.
std::optional<std::string> split_off(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block,
                                     uint64_t at, std::string_view kind,
                                     const std::optional<bool>& ordered) {
  const std::string tail = cut_tail(ctx, region, block, at);
  auto next = insert_after(ctx, region, block, kind);
  if (!next) return std::nullopt;
  if (ordered) set_attr(ctx, region, *next, "ordered", *ordered);
  if (!tail.empty()) splice(ctx, region, *next, 0, 0, tail);
  return next;
}

}  // namespace

void perform(const Action::InsertImage& action, EditInput& in) {
  auto hash = qdoc::DocMut::put_blob(in.ctx, action.bytes);
  if (!hash) return;
  const std::string tail = cut_tail(in.ctx, kBody, action.block, action.at);
  auto image = insert_after(in.ctx, kBody, action.block, qdoc::kImage);
  if (!image) return;
  set_attr(in.ctx, kBody, *image, "blob", *hash);
  if (action.width) set_attr(in.ctx, kBody, *image, "width", *action.width);
  if (action.height) set_attr(in.ctx, kBody, *image, "height", *action.height);
  auto after = insert_after(in.ctx, kBody, *image, qdoc::kParagraph);
  if (after && !tail.empty()) splice(in.ctx, kBody, *after, 0, 0, tail);
}

void perform(const Action::InsertPageBreak& action, EditInput& in) {
  const qdoc::Region region = to_qdoc(action.region);
  const std::string tail = cut_tail(in.ctx, region, action.block, action.at);
  auto next = insert_after(in.ctx, region, action.block, qdoc::kParagraph);
  if (!next) return;
  if (!tail.empty()) splice(in.ctx, region, *next, 0, 0, tail);
  set_attr(in.ctx, region, *next, "page_break_before", true);
}

void perform(const Action::SplitBlock& action, EditInput& in) {
  (void)split_off(in.ctx, to_qdoc(action.region), action.block, action.at, action.kind,
                  action.ordered);
}

void perform(const Action::InsertField& action, EditInput& in) {
  (void)qdoc::DocMut::insert_page_number_field(in.ctx, to_qdoc(action.region), action.block,
                                               clamp_offset(action.at));
}

void perform(const Action::GenerateToc& action, EditInput& in) {
  for (const qdoc::Block& block : in.before.blocks(kBody)) {
    auto toc = block.attrs.find("toc");
    if (toc != block.attrs.end() && toc->second == qdoc::AttrValue(true)) {
      (void)qdoc::DocMut::tombstone_block_in(in.ctx, kBody, block.id);
    }
  }
  std::optional<std::string> previous;
  for (const TocTarget& entry : action.entries) {
    auto line = insert_after(in.ctx, kBody,
                             previous ? std::optional<std::string_view>(*previous) : std::nullopt,
                             qdoc::kParagraph);
    if (!line) continue;
    set_attr(in.ctx, kBody, *line, "toc", true);
    set_attr(in.ctx, kBody, *line, "toc_level", entry.level);
    set_attr(in.ctx, kBody, *line, "toc_heading", entry.heading);
    const std::string text = toc_line(entry);
    if (!text.empty()) splice(in.ctx, kBody, *line, 0, 0, text);
    previous = std::move(line);
  }
}

void perform(const Action::InsertParagraph& action, EditInput& in) {
  auto paragraph = insert_after(in.ctx, kBody, action.after, qdoc::kParagraph);
  if (paragraph && !action.text.empty()) splice(in.ctx, kBody, *paragraph, 0, 0, action.text);
}

void perform(const Action::RemoveBlocks& action, EditInput& in) {
  for (const std::string& block : action.blocks) {
    (void)qdoc::DocMut::tombstone_block_in(in.ctx, kBody, block);
  }
}

void perform(const Action::ReplaceBody& action, EditInput& in) {
  for (const qdoc::Block& block : in.before.blocks(kBody)) {
    (void)qdoc::DocMut::tombstone_block_in(in.ctx, kBody, block.id);
  }
  // What the import makes of the text is the codec's; its outcome is not inspected.
  (void)qdoc::MarkdownCodec().import(action.markdown, in.ctx);
}

}  // namespace quen::wp::detail
