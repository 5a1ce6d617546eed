#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quen/actions/args.h"
#include "quen/actions/spec.h"
#include "quen/base/error.h"
#include "quen/wp/companions.h"
#include "quen/wp/region.h"
#include "quen/wp/word_processor_action.h"
#include "quen/wp/word_processor_operation.h"

// Argument binders: each captures what the catalogue saw when it was built and turns an
// invocation's arguments into a record. A refusal becomes the "quen.invalid_arguments" encoded
// action carrying the message below; nothing is built then.
namespace quen::wp {

inline constexpr std::string_view kReplyRefused =
    "reply author is required and reply text is too long";
inline constexpr std::string_view kCommentRefused =
    "comment author is required and comment text is too long";
inline constexpr std::string_view kReplacementRequired = "replacement text is required";
inline constexpr std::string_view kHyperlinkRefused =
    "hyperlink target must use https:, mailto:, or #bookmark";
// "content `{}` is not available on this machine" with the hash.
std::string content_unavailable_message(std::string_view hash);

// The longest comment or reply text, in characters.
inline constexpr uint64_t kMaxCommentTextChars = 1'000'000;

// Content held by this machine's blob store, with the pixel size it reports (0 when unknown).
struct StoredContent {
  std::vector<uint8_t> bytes;
  uint64_t width = 0;
  uint64_t height = 0;
};
// Looks content up by its hash; none when the store does not hold it.
using ContentLookup = std::function<std::optional<StoredContent>(std::string_view hash)>;

enum class FileCommand { Open, Save, SaveAs };

// The checks and records, as plain functions; the error's message is the refusal text.
Result<WordProcessorAction> bind_reply(std::string_view comment_id,
                                       const actions::ActionArgs& args);
Result<WordProcessorAction> bind_add_comment(const Span& selection,
                                             const actions::ActionArgs& args);
Result<WordProcessorAction> bind_replace_selection(Region region, const Selection& selection,
                                                   const actions::ActionArgs& args);
Result<WordProcessorAction> bind_hyperlink(Region region, const std::vector<Span>& spans,
                                           const actions::ActionArgs& args);
Result<WordProcessorAction> bind_place_content(std::string_view block, uint64_t at,
                                               std::string_view content_hash,
                                               const ContentLookup& lookup);
WordProcessorOperation bind_file_command(FileCommand command, const actions::ActionArgs& args);

// The same, as the framework's binders (encoded records or the argument error).
actions::ArgumentBinder reply_binder(std::string comment_id);
actions::ArgumentBinder add_comment_binder(Span selection);
actions::ArgumentBinder replace_selection_binder(Region region, Selection selection);
actions::ArgumentBinder hyperlink_binder(Region region, std::vector<Span> spans);
actions::ContentBinder place_content_binder(std::string block, uint64_t at, ContentLookup lookup);
actions::ArgumentBinder file_command_binder(FileCommand command);

}  // namespace quen::wp
