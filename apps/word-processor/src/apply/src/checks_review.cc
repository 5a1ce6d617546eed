// Checks of the review records: tracked changes and comments.
#include <string>

#include "checks.h"
#include "quen/base/unicode.h"
#include "safe_limits.h"

namespace quen::wp::detail {
namespace {

// An author that is something besides white space, at most 256 characters; a date of at most
// 128 characters; a long text.
bool comment_fields_ok(std::string_view author, std::string_view date, std::string_view text) {
  auto at_most = [](std::string_view value, size_t chars) {
    return value.size() <= chars || unicode::scalar_count(value) <= chars;
  };
  return !unicode::trim(author).empty() && at_most(author, 256) && at_most(date, 128) &&
         is_long_text(text);
}

}  // namespace

bool passes(const Action::AcceptChanges& action, const CheckInput& in) {
  return !action.id || in.view.has_change(*action.id);
}

bool passes(const Action::RejectChanges& action, const CheckInput& in) {
  return !action.id || in.view.has_change(*action.id);
}

bool passes(const Action::ResolveComment& action, const CheckInput& in) {
  return !action.id.empty() && in.view.has_comment(action.id);
}

bool passes(const Action::AddComment& action, const CheckInput& in) {
  const qdoc::Block* block = in.view.find(qdoc::Region::Body, action.block);
  return block != nullptr && action.start < action.end &&
         action.end <= IndexedView::length(*block) &&
         comment_fields_ok(action.author, action.date, action.text);
}

bool passes(const Action::ReplyToComment& action, const CheckInput& in) {
  return in.view.has_comment(action.comment) &&
         comment_fields_ok(action.author, action.date, action.text);
}

}  // namespace quen::wp::detail
