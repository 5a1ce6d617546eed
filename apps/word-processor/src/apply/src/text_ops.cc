#include "text_ops.h"

#include "convert.h"
#include "quen/base/unicode.h"

namespace quen::wp::detail {

std::string current_text(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block) {
  auto text = qdoc::DocMut::region_text_obj(ctx, region, block);
  return text ? ctx.doc.text(*text) : std::string();
}

Status splice(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block, uint64_t at,
              uint64_t del, std::string_view ins) {
  return qdoc::DocMut::splice_text_in(ctx, region, block, clamp_offset(at), clamp_offset(del), ins);
}

Result<std::string> cut_tail(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block,
                             uint64_t at) {
  const std::string text = current_text(ctx, region, block);
  const size_t length = unicode::scalar_count(text);
  if (at >= length) return std::string();
  std::string tail(unicode::slice(text, at, length));
  if (auto cut = splice(ctx, region, block, at, length - at, ""); !cut) {
    return std::unexpected(std::move(cut.error()));
  }
  return tail;
}

Result<std::string> insert_after(qdoc::MutCtx& ctx, qdoc::Region region,
                                 std::optional<std::string_view> after, std::string_view kind) {
  return created(qdoc::DocMut::insert_block_in(ctx, region, after, kind), kind);
}

Status set_kind(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block,
                std::string_view kind) {
  if (region == qdoc::Region::Body) return qdoc::DocMut::set_kind(ctx, block, kind);
  // Header and Footer blocks: the model writes the block map's "kind" entry directly.
  return qdoc::DocMut::set_kind_in(ctx, region, block, kind);
}

Status set_attr(qdoc::MutCtx& ctx, qdoc::Region region, std::string_view block,
                std::string_view key, qdoc::AttrValue value) {
  return qdoc::DocMut::stage_attr(ctx, region, block, key, value);
}

Result<std::string> created(std::optional<std::string> id, std::string_view what) {
  if (!id) return fail("the document did not create the {}", what);
  return std::move(*id);
}

}  // namespace quen::wp::detail
