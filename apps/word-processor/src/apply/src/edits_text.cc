// Edits of text: splices, selection replacement, inline marks and pasted fragments.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "convert.h"
#include "edits.h"
#include "quen/base/unicode.h"
#include "text_ops.h"

namespace quen::wp::detail {

void perform_splice(const Action::SpliceText& action, qdoc::MutCtx& ctx) {
  splice(ctx, to_qdoc(action.region), action.block, action.at, action.del, action.ins);
}

void replace_range(qdoc::MutCtx& ctx, const IndexedView& before, qdoc::Region region,
                   std::string_view start_block, uint64_t start, std::string_view end_block,
                   uint64_t end, std::string_view ins) {
  if (start_block == end_block) {
    splice(ctx, region, start_block, start, end - start, ins);
    return;
  }
  const size_t first = *before.position(region, start_block);
  const size_t last = *before.position(region, end_block);
  const auto& blocks = before.blocks(region);
  const std::string& end_text = blocks[last].text;
  const std::string tail(unicode::slice(end_text, end, unicode::scalar_count(end_text)));
  const uint64_t start_length = IndexedView::length(blocks[first]);
  splice(ctx, region, start_block, start, start_length - start, ins);
  if (!tail.empty()) splice(ctx, region, start_block, start + unicode::scalar_count(ins), 0, tail);
  for (size_t i = first + 1; i <= last; ++i) {
    (void)qdoc::DocMut::tombstone_block_in(ctx, region, blocks[i].id);
  }
}

void perform(const Action::ReplaceSelection& action, EditInput& in) {
  replace_range(in.ctx, in.before, to_qdoc(action.region), action.start_block, action.start,
                action.end_block, action.end, action.ins);
}

void perform(const Action::SetMark& action, EditInput& in) {
  std::vector<const Span*> spans;
  spans.reserve(action.spans.size());
  for (const Span& span : action.spans) spans.push_back(&span);
  // Block ids compare as bytes; equal spans keep the order they were given in.
  std::stable_sort(spans.begin(), spans.end(), [](const Span* a, const Span* b) {
    return std::tie(a->block, a->start, a->end) < std::tie(b->block, b->start, b->end);
  });
  const qdoc::Region region = to_qdoc(action.region);
  for (const Span* span : spans) {
    for (const std::string& name : action.also_clear) {
      (void)qdoc::DocMut::remove_mark_in(in.ctx, region, span->block, span->start, span->end, name);
    }
    (void)qdoc::DocMut::remove_mark_in(in.ctx, region, span->block, span->start, span->end,
                                       action.name);
    if (action.value) {
      (void)qdoc::DocMut::stage_mark(in.ctx, region, span->block, span->start, span->end,
                                     action.name, to_qdoc(*action.value));
    }
  }
}

void perform(const Action::PasteFragment& action, EditInput& in) {
  const qdoc::Region region = to_qdoc(action.region);
  replace_range(in.ctx, in.before, region, action.start_block, action.start, action.end_block,
                action.end, "");
  std::string cursor_block = action.start_block;
  uint64_t cursor = action.start;
  for (size_t i = 0; i < action.blocks.size(); ++i) {
    const ClipBlock& clip = action.blocks[i];
    if (i > 0) {
      std::string tail = cut_tail(in.ctx, region, cursor_block, cursor);
      auto next = insert_after(in.ctx, region, cursor_block, qdoc::kParagraph);
      // Without a new block there is nowhere to put the rest of the fragment.
      if (!next) return;
      if (!tail.empty()) splice(in.ctx, region, *next, 0, 0, tail);
      cursor_block = *next;
      cursor = 0;
    }
    if (!clip.text.empty()) splice(in.ctx, region, cursor_block, cursor, 0, clip.text);
    for (const MarkSpan& mark : clip.marks) {
      (void)qdoc::DocMut::stage_mark(in.ctx, region, cursor_block, cursor + mark.start,
                                     cursor + mark.end, mark.name, to_qdoc(mark.value));
    }
    if (i > 0 || action.adopt_first_style) {
      set_kind(in.ctx, region, cursor_block, clip.kind);
      if (clip.level) set_attr(in.ctx, region, cursor_block, "level", *clip.level);
      if (clip.ordered) set_attr(in.ctx, region, cursor_block, "ordered", *clip.ordered);
      if (clip.align) set_attr(in.ctx, region, cursor_block, "align", *clip.align);
    }
    cursor += unicode::scalar_count(clip.text);
  }
}

}  // namespace quen::wp::detail
