#include "quen/wp/binders.h"

#include <limits>

#include <fmt/format.h>

#include "quen/base/unicode.h"
#include "quen/wp/encoding.h"
#include "quen/wp/hyperlink.h"

namespace quen::wp {
namespace {

std::string text_or_empty(const actions::ActionArgs& args, std::string_view name) {
  return args.text(name).value_or("");
}

std::string trimmed(const actions::ActionArgs& args, std::string_view name) {
  return std::string(unicode::trim(text_or_empty(args, name)));
}

// Author present and text within the limit: the rule comments and replies share.
bool comment_fits(const std::string& author, const std::string& text) {
  return !author.empty() && unicode::scalar_count(text) <= kMaxCommentTextChars;
}

std::optional<int64_t> pixels(uint64_t reported) {
  if (reported == 0) return std::nullopt;
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return static_cast<int64_t>(std::min(reported, kMax));
}

actions::EncodedAction encoded_or_refusal(const Result<WordProcessorAction>& built) {
  if (!built) return actions::EncodedAction::invalid_arguments(built.error().message());
  return encode(*built);
}

}  // namespace

std::string content_unavailable_message(std::string_view hash) {
  return fmt::format("content `{}` is not available on this machine", hash);
}

Result<WordProcessorAction> bind_reply(std::string_view comment_id,
                                       const actions::ActionArgs& args) {
  std::string author = trimmed(args, "author");
  std::string text = text_or_empty(args, "text");
  if (!comment_fits(author, text)) return fail(std::string(kReplyRefused));
  return WordProcessorAction::ReplyToComment{std::string(comment_id), std::move(author),
                                             text_or_empty(args, "date"), std::move(text)};
}

Result<WordProcessorAction> bind_add_comment(const Span& selection,
                                             const actions::ActionArgs& args) {
  std::string author = trimmed(args, "author");
  std::string text = text_or_empty(args, "text");
  if (!comment_fits(author, text)) return fail(std::string(kCommentRefused));
  return WordProcessorAction::AddComment{selection.block,
                                         selection.start,
                                         selection.end,
                                         std::move(author),
                                         text_or_empty(args, "date"),
                                         std::move(text)};
}

Result<WordProcessorAction> bind_replace_selection(Region region, const Selection& selection,
                                                   const actions::ActionArgs& args) {
  auto text = args.text("text");
  if (!text) return fail(std::string(kReplacementRequired));
  return WordProcessorAction::ReplaceSelection{region,          selection.start_block,
                                               selection.start, selection.end_block,
                                               selection.end,   std::move(*text)};
}

Result<WordProcessorAction> bind_hyperlink(Region region, const std::vector<Span>& spans,
                                           const actions::ActionArgs& args) {
  std::string target = trimmed(args, "target");
  if (!hyperlink_target_allowed(target)) return fail(std::string(kHyperlinkRefused));
  return WordProcessorAction::SetMark{region, spans, "link", MarkValue::Str(std::move(target)), {}};
}

Result<WordProcessorAction> bind_place_content(std::string_view block, uint64_t at,
                                               std::string_view content_hash,
                                               const ContentLookup& lookup) {
  std::optional<StoredContent> content;
  if (lookup) content = lookup(content_hash);
  if (!content) return fail(content_unavailable_message(content_hash));
  return WordProcessorAction::InsertImage{std::string(block), at, std::move(content->bytes),
                                          pixels(content->width), pixels(content->height)};
}

WordProcessorOperation bind_file_command(FileCommand command, const actions::ActionArgs& args) {
  std::optional<std::string> path;
  if (std::string text = trimmed(args, "path"); !text.empty()) path = std::move(text);
  switch (command) {
    case FileCommand::Open:
      return WordProcessorOperation::Open{std::move(path)};
    case FileCommand::Save:
      return WordProcessorOperation::Save{std::move(path)};
    case FileCommand::SaveAs:
      return WordProcessorOperation::SaveAs{std::move(path)};
  }
  return WordProcessorOperation::Open{std::move(path)};
}

actions::ArgumentBinder reply_binder(std::string comment_id) {
  return [comment_id = std::move(comment_id)](const actions::ActionArgs& args) {
    return encoded_or_refusal(bind_reply(comment_id, args));
  };
}

actions::ArgumentBinder add_comment_binder(Span selection) {
  return [selection = std::move(selection)](const actions::ActionArgs& args) {
    return encoded_or_refusal(bind_add_comment(selection, args));
  };
}

actions::ArgumentBinder replace_selection_binder(Region region, Selection selection) {
  return [region, selection = std::move(selection)](const actions::ActionArgs& args) {
    return encoded_or_refusal(bind_replace_selection(region, selection, args));
  };
}

actions::ArgumentBinder hyperlink_binder(Region region, std::vector<Span> spans) {
  return [region, spans = std::move(spans)](const actions::ActionArgs& args) {
    return encoded_or_refusal(bind_hyperlink(region, spans, args));
  };
}

actions::ContentBinder place_content_binder(std::string block, uint64_t at, ContentLookup lookup) {
  return [block = std::move(block), at, lookup = std::move(lookup)](std::string_view hash) {
    return encoded_or_refusal(bind_place_content(block, at, hash, lookup));
  };
}

actions::ArgumentBinder file_command_binder(FileCommand command) {
  return [command](const actions::ActionArgs& args) {
    return encode(bind_file_command(command, args));
  };
}

}  // namespace quen::wp
