// Comments with their replies, and tracked changes.
#include <fmt/format.h>

#include "builders.h"
#include "joined_text.h"
#include "presets.h"
#include "quen/wp/binders.h"
#include "quen/wp/short_label.h"

namespace quen::wp::detail {
namespace {

using actions::ActionParam;

// Replies of a long discussion are capped; the thread stays whole in the document.
constexpr size_t kMaxReplies = 64;

actions::Resource reply_resource(const qdoc::Comment& comment, const qdoc::CommentReply& reply) {
  return actions::Resource(
      fmt::format("word-processor.comment-reply:{}:{}", comment.id, reply.id),
      "word_processor.comment-reply",
      fmt::format("Reply by {}: {}", short_label(reply.author, "Unknown author"),
                  short_label(joined_text(reply.blocks), "Empty reply")));
}

actions::Resource comment_resource(const qdoc::Comment& comment) {
  actions::Resource resource(
      fmt::format("word-processor.comment:{}", comment.id), "word_processor.comment",
      fmt::format("Comment by {}: {}", short_label(comment.author, "Unknown author"),
                  short_label(joined_text(comment.blocks), "Empty comment")));
  resource.with_action(
      record_edit("resolve", "Resolve comment", WordProcessorAction::ResolveComment{comment.id}));
  if (comment.anchor) {
    resource.with_action(
        window_command("go-to-anchor", "Go to commented text",
                       WordProcessorOperation::NavigateTo{
                           comment.anchor->block, comment.anchor->start, comment.anchor->end}));
  }
  resource.with_action(argument_edit("reply", "Reply to comment",
                                     {ActionParam::required_text("author", "Reply author"),
                                      ActionParam::required_text("text", "Reply text"),
                                      ActionParam::optional_text("date", "ISO-8601 reply date")},
                                     "Reply text and author, stored in the shared comment thread",
                                     reply_binder(comment.id)));
  const size_t replies = std::min(comment.replies.size(), kMaxReplies);
  for (size_t i = 0; i < replies; ++i) {
    resource.with_child(reply_resource(comment, comment.replies[i]));
  }
  return resource;
}

actions::Resource change_resource(const qdoc::TrackedChange& change) {
  const char* kind = change.kind == qdoc::ChangeKind::Insertion ? "Insertion" : "Deletion";
  actions::Resource resource(
      fmt::format("word-processor.change:{}", change.id), "word_processor.change",
      fmt::format("{} by {}", kind, short_label(change.author, "Unknown author")));
  resource.with_action(
      record_edit("accept", "Accept change", WordProcessorAction::AcceptChanges{change.id}));
  resource.with_action(
      record_edit("reject", "Reject change", WordProcessorAction::RejectChanges{change.id}));
  return resource;
}

}  // namespace

actions::Resource review_resource(const qdoc::View& doc) {
  actions::Resource review("word-processor.review", "word_processor.review", "Review");
  if (!doc.changes.empty()) {
    review.with_action(record_edit("accept-all", "Accept all changes",
                                   WordProcessorAction::AcceptChanges{std::nullopt}));
    review.with_action(record_edit("reject-all", "Reject all changes",
                                   WordProcessorAction::RejectChanges{std::nullopt}));
  }
  for (const qdoc::Comment& comment : doc.comments) review.with_child(comment_resource(comment));
  for (const qdoc::TrackedChange& change : doc.changes) review.with_child(change_resource(change));
  return review;
}

}  // namespace quen::wp::detail
