#pragma once

#include <automerge/automerge.h>

#include "quen/base/error.h"
#include "quen/chat/chat_action.h"

namespace quen::chat {

// Applies a record's effect inside the document's open transaction. A record whose conditions do
// not hold (a refused post, a target that cannot be found) leaves the document as it was; the
// caller sees that the heads did not move. Only a write the document refuses is an error.
Status apply_chat_action(automerge::Document& doc, const ChatAction& action);

// Whether a post is admitted: channel present, id, text, attachment and parent rules.
bool admits_post(const automerge::Document& doc, const ChatAction::SendMessage& post);

}  // namespace quen::chat
