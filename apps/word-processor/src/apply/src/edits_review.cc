// Edits of review state: tracked changes and comments.
#include <algorithm>
#include <limits>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "convert.h"
#include "edits.h"
#include "quen/qdoc/model.h"

namespace quen::wp::detail {

// Every tracked change, from the end of the document to its start, so that settling one never
// moves the ranges of those still to come. A change outside the Body order, or without a range,
// counts as lying past the end.
std::vector<std::string> changes_from_the_end(qdoc::MutCtx& ctx) {
  constexpr uint64_t kLast = std::numeric_limits<uint64_t>::max();
  const auto order = qdoc::model::blocks_in_order(ctx.doc, ctx.handle);
  std::unordered_map<std::string_view, uint64_t> positions;
  positions.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i) positions.emplace(order[i], i);

  using Key = std::tuple<uint64_t, uint64_t, std::string>;
  std::vector<Key> keys;
  for (std::string& id : qdoc::model::change_ids(ctx.doc, ctx.handle)) {
    auto range = qdoc::model::change_range(ctx.doc, ctx.handle, id);
    if (!range) {
      keys.emplace_back(kLast, kLast, std::move(id));
      continue;
    }
    auto found =
        range->region == qdoc::Region::Body ? positions.find(range->block) : positions.end();
    keys.emplace_back(found == positions.end() ? kLast : found->second, range->start,
                      std::move(id));
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> ids;
  ids.reserve(keys.size());
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) ids.push_back(std::move(std::get<2>(*it)));
  return ids;
}

namespace {

template <typename Settle>
Status settle_changes(const std::optional<std::string>& id, qdoc::MutCtx& ctx, Settle settle) {
  if (id) return settle(ctx, *id);
  for (const std::string& change : changes_from_the_end(ctx)) {
    if (auto settled = settle(ctx, change); !settled) return settled;
  }
  return {};
}

Status error_of(const std::optional<std::string>& id, std::string_view what) {
  if (id) return {};
  return fail("the document did not create the {}", what);
}

}  // namespace

Status perform(const Action::AcceptChanges& action, EditInput& in) {
  return settle_changes(action.id, in.ctx, &qdoc::DocMut::accept_change);
}

Status perform(const Action::RejectChanges& action, EditInput& in) {
  return settle_changes(action.id, in.ctx, &qdoc::DocMut::reject_change);
}

Status perform(const Action::ResolveComment& action, EditInput& in) {
  // The anchor and the replies are read first: a closed comment no longer reports them.
  const auto anchor = qdoc::model::comment_range(in.ctx.doc, in.ctx.handle, action.id);
  const auto replies = qdoc::model::comment_reply_ids(in.ctx.doc, in.ctx.handle, action.id);
  if (auto closed = qdoc::DocMut::tombstone_comment(in.ctx, action.id); !closed) return closed;
  if (anchor && anchor->start < anchor->end) {
    if (auto unmarked = qdoc::DocMut::remove_mark_in(in.ctx, anchor->region, anchor->block,
                                                     anchor->start, anchor->end, "comment");
        !unmarked) {
      return unmarked;
    }
  }
  for (const std::string& reply : replies) {
    if (auto removed = qdoc::DocMut::remove_comment_reply(in.ctx, action.id, reply); !removed) {
      return removed;
    }
  }
  return qdoc::DocMut::remove_comment_reply_list(in.ctx, action.id);
}

Status perform(const Action::AddComment& action, EditInput& in) {
  auto comment = qdoc::DocMut::insert_comment(in.ctx, action.author, action.date);
  if (!comment) return error_of(comment, "comment");
  auto body = qdoc::DocMut::insert_comment_block(in.ctx, *comment, std::nullopt, qdoc::kParagraph);
  if (!body) return error_of(body, "comment's paragraph");
  if (auto typed = qdoc::DocMut::splice_comment_text(in.ctx, *comment, *body, 0, 0, action.text);
      !typed) {
    return typed;
  }
  return qdoc::DocMut::add_comment_mark(in.ctx, action.block, clamp_offset(action.start),
                                        clamp_offset(action.end), *comment);
}

Status perform(const Action::ReplyToComment& action, EditInput& in) {
  return error_of(qdoc::DocMut::add_comment_reply(in.ctx, action.comment, action.author,
                                                  action.date, action.text),
                  "reply");
}

}  // namespace quen::wp::detail
