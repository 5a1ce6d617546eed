#include "text_ops.h"

#include "convert.h"
#include "quen/base/unicode.h"

namespace quen::wp::detail {

std::string current_text(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block) {
  auto text = qdoc::DocMut::region_text_obj(ctx, region, block);
  return text ? ctx.doc.text(*text) : std::string();
}

void splice(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block, uint64_t at,
            uint64_t del, std::string_view ins) {
  // Results of individual document calls are not reported back: the checks already passed.
  (void)qdoc::DocMut::splice_text_in(ctx, region, block, clamp_offset(at), clamp_offset(del), ins);
}

std::string cut_tail(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block, uint64_t at) {
  const std::string text = current_text(ctx, region, block);
  const size_t length = unicode::scalar_count(text);
  if (at >= length) return {};
  std::string tail(unicode::slice(text, at, length));
  splice(ctx, region, block, at, length - at, "");
  return tail;
}

std::optional<std::string> insert_after(qdoc::MutCtx& ctx, qdoc::Region region,
                                        std::optional<std::string_view> after,
                                        std::string_view kind) {
  return qdoc::DocMut::insert_block_in(ctx, region, after, kind);
}

void set_kind(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block,
              std::string_view kind) {
  if (region == qdoc::Region::Body) {
    (void)qdoc::DocMut::set_kind(ctx, block, kind);
  } else {
    // Header and Footer blocks: the model writes the block map's "kind" entry directly.
    (void)qdoc::DocMut::set_kind_in(ctx, region, block, kind);
  }
}

void set_attr(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block, std::string_view key,
              qdoc::AttrValue value) {
  (void)qdoc::DocMut::stage_attr(ctx, region, block, key, value);
}

}  // namespace quen::wp::detail
