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

Status perform_splice(const Action::SpliceText& action, qdoc::MutCtx& ctx) {
  return splice(ctx, to_qdoc(action.region), action.block, action.at, action.del, action.ins);
}

Status replace_range(qdoc::MutCtx& ctx, const IndexedView& before, qdoc::Region region,
                     std::string_view start_block, uint64_t start, std::string_view end_block,
                     uint64_t end, std::string_view ins) {
  if (start_block == end_block) return splice(ctx, region, start_block, start, end - start, ins);
  const size_t first = *before.position(region, start_block);
  const size_t last = *before.position(region, end_block);
  const auto& blocks = before.blocks(region);
  const std::string& end_text = blocks[last].text;
  const std::string tail(unicode::slice(end_text, end, unicode::scalar_count(end_text)));
  const uint64_t start_length = IndexedView::length(blocks[first]);
  if (auto cut = splice(ctx, region, start_block, start, start_length - start, ins); !cut) {
    return cut;
  }
  if (!tail.empty()) {
    if (auto joined = splice(ctx, region, start_block, start + unicode::scalar_count(ins), 0, tail);
        !joined) {
      return joined;
    }
  }
  for (size_t i = first + 1; i <= last; ++i) {
    if (auto removed = qdoc::DocMut::tombstone_block_in(ctx, region, blocks[i].id); !removed) {
      return removed;
    }
  }
  return {};
}

Status perform(const Action::ReplaceSelection& action, EditInput& in) {
  return replace_range(in.ctx, in.before, to_qdoc(action.region), action.start_block, action.start,
                       action.end_block, action.end, action.ins);
}

Status perform(const Action::SetMark& action, EditInput& in) {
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
      if (auto cleared = qdoc::DocMut::remove_mark_in(in.ctx, region, span->block, span->start,
                                                      span->end, name);
          !cleared) {
        return cleared;
      }
    }
    if (auto cleared = qdoc::DocMut::remove_mark_in(in.ctx, region, span->block, span->start,
                                                    span->end, action.name);
        !cleared) {
      return cleared;
    }
    if (action.value) {
      if (auto marked = qdoc::DocMut::stage_mark(in.ctx, region, span->block, span->start,
                                                 span->end, action.name, to_qdoc(*action.value));
          !marked) {
        return marked;
      }
    }
  }
  return {};
}

namespace {

// Gives a pasted block the kind and paragraph attributes of its clip.
Status adopt_style(qdoc::MutCtx& ctx, qdoc::Region region, const std::string& block,
                   const ClipBlock& clip) {
  if (auto kind = set_kind(ctx, region, block, clip.kind); !kind) return kind;
  if (clip.level) {
    if (auto set = set_attr(ctx, region, block, "level", *clip.level); !set) return set;
  }
  if (clip.ordered) {
    if (auto set = set_attr(ctx, region, block, "ordered", *clip.ordered); !set) return set;
  }
  if (clip.align) {
    if (auto set = set_attr(ctx, region, block, "align", *clip.align); !set) return set;
  }
  return {};
}

}  // namespace

Status perform(const Action::PasteFragment& action, EditInput& in) {
  const qdoc::Region region = to_qdoc(action.region);
  if (auto cleared = replace_range(in.ctx, in.before, region, action.start_block, action.start,
                                   action.end_block, action.end, "");
      !cleared) {
    return cleared;
  }
  std::string cursor_block = action.start_block;
  uint64_t cursor = action.start;
  for (size_t i = 0; i < action.blocks.size(); ++i) {
    const ClipBlock& clip = action.blocks[i];
    if (i > 0) {
      auto tail = cut_tail(in.ctx, region, cursor_block, cursor);
      if (!tail) return std::unexpected(std::move(tail.error()));
      auto next = insert_after(in.ctx, region, cursor_block, qdoc::kParagraph);
      if (!next) return std::unexpected(std::move(next.error()));
      if (!tail->empty()) {
        if (auto moved = splice(in.ctx, region, *next, 0, 0, *tail); !moved) return moved;
      }
      cursor_block = *next;
      cursor = 0;
    }
    if (!clip.text.empty()) {
      if (auto typed = splice(in.ctx, region, cursor_block, cursor, 0, clip.text); !typed) {
        return typed;
      }
    }
    for (const MarkSpan& mark : clip.marks) {
      if (auto marked = qdoc::DocMut::stage_mark(in.ctx, region, cursor_block, cursor + mark.start,
                                                 cursor + mark.end, mark.name, to_qdoc(mark.value));
          !marked) {
        return marked;
      }
    }
    if (i > 0 || action.adopt_first_style) {
      if (auto adopted = adopt_style(in.ctx, region, cursor_block, clip); !adopted) return adopted;
    }
    cursor += unicode::scalar_count(clip.text);
  }
  return {};
}

}  // namespace quen::wp::detail
