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
Result<std::string> split_off(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block,
                              uint64_t at, std::string_view kind,
                              const std::optional<bool>& ordered) {
  auto tail = cut_tail(ctx, region, block, at);
  if (!tail) return std::unexpected(std::move(tail.error()));
  auto next = insert_after(ctx, region, block, kind);
  if (!next) return next;
  if (ordered) {
    if (auto set = set_attr(ctx, region, *next, "ordered", *ordered); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  if (!tail->empty()) {
    if (auto moved = splice(ctx, region, *next, 0, 0, *tail); !moved) {
      return std::unexpected(std::move(moved.error()));
    }
  }
  return next;
}

Status error_of(const Result<std::string>& result) {
  if (result) return {};
  return std::unexpected(result.error());
}

}  // namespace

Status perform(const Action::InsertImage& action, EditInput& in) {
  auto hash = created(qdoc::DocMut::put_blob(in.ctx, action.bytes), "image content");
  if (!hash) return error_of(hash);
  auto tail = cut_tail(in.ctx, kBody, action.block, action.at);
  if (!tail) return error_of(tail);
  auto image = insert_after(in.ctx, kBody, action.block, qdoc::kImage);
  if (!image) return error_of(image);
  if (auto set = set_attr(in.ctx, kBody, *image, "blob", *hash); !set) return set;
  if (action.width) {
    if (auto set = set_attr(in.ctx, kBody, *image, "width", *action.width); !set) return set;
  }
  if (action.height) {
    if (auto set = set_attr(in.ctx, kBody, *image, "height", *action.height); !set) return set;
  }
  auto after = insert_after(in.ctx, kBody, *image, qdoc::kParagraph);
  if (!after) return error_of(after);
  if (tail->empty()) return {};
  return splice(in.ctx, kBody, *after, 0, 0, *tail);
}

Status perform(const Action::InsertPageBreak& action, EditInput& in) {
  const qdoc::Region region = to_qdoc(action.region);
  auto next = split_off(in.ctx, region, action.block, action.at, qdoc::kParagraph, std::nullopt);
  if (!next) return error_of(next);
  return set_attr(in.ctx, region, *next, "page_break_before", true);
}

Status perform(const Action::SplitBlock& action, EditInput& in) {
  return error_of(split_off(in.ctx, to_qdoc(action.region), action.block, action.at, action.kind,
                            action.ordered));
}

Status perform(const Action::InsertField& action, EditInput& in) {
  return error_of(
      created(qdoc::DocMut::insert_page_number_field(in.ctx, to_qdoc(action.region), action.block,
                                                     clamp_offset(action.at)),
              "page-number field"));
}

Status perform(const Action::GenerateToc& action, EditInput& in) {
  for (const qdoc::Block& block : in.before.blocks(kBody)) {
    auto toc = block.attrs.find("toc");
    if (toc != block.attrs.end() && toc->second == qdoc::AttrValue(true)) {
      if (auto removed = qdoc::DocMut::tombstone_block_in(in.ctx, kBody, block.id); !removed) {
        return removed;
      }
    }
  }
  std::optional<std::string> previous;
  for (const TocTarget& entry : action.entries) {
    auto line = insert_after(in.ctx, kBody,
                             previous ? std::optional<std::string_view>(*previous) : std::nullopt,
                             qdoc::kParagraph);
    if (!line) return error_of(line);
    if (auto set = set_attr(in.ctx, kBody, *line, "toc", true); !set) return set;
    if (auto set = set_attr(in.ctx, kBody, *line, "toc_level", entry.level); !set) return set;
    if (auto set = set_attr(in.ctx, kBody, *line, "toc_heading", entry.heading); !set) return set;
    const std::string text = toc_line(entry);
    if (!text.empty()) {
      if (auto typed = splice(in.ctx, kBody, *line, 0, 0, text); !typed) return typed;
    }
    previous = std::move(*line);
  }
  return {};
}

Status perform(const Action::InsertParagraph& action, EditInput& in) {
  auto paragraph = insert_after(in.ctx, kBody, action.after, qdoc::kParagraph);
  if (!paragraph) return error_of(paragraph);
  if (action.text.empty()) return {};
  return splice(in.ctx, kBody, *paragraph, 0, 0, action.text);
}

Status perform(const Action::RemoveBlocks& action, EditInput& in) {
  for (const std::string& block : action.blocks) {
    if (auto removed = qdoc::DocMut::tombstone_block_in(in.ctx, kBody, block); !removed) {
      return removed;
    }
  }
  return {};
}

Status perform(const Action::ReplaceBody& action, EditInput& in) {
  for (const qdoc::Block& block : in.before.blocks(kBody)) {
    if (auto removed = qdoc::DocMut::tombstone_block_in(in.ctx, kBody, block.id); !removed) {
      return removed;
    }
  }
  // What the import makes of the text is the codec's; a failure to write it is not.
  auto imported = qdoc::MarkdownCodec().import(action.markdown, in.ctx);
  if (!imported) return std::unexpected(std::move(imported.error()));
  return {};
}

}  // namespace quen::wp::detail
