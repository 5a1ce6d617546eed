#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/actions/registry.h"
#include "quen/actions/resource.h"
#include "quen/chat/records.h"

namespace quen::chat {

// Someone a posted text may mention.
struct MentionCandidate {
  std::string user;
  std::string name;  // as stored
  bool is_agent = false;
};

// Who is acting and where: the catalogue's view of the chat application.
struct ChatView {
  std::string user;       // the acting user's id
  std::string workspace;  // the current workspace's id
  std::vector<MentionCandidate> members;
};

// The agent's view: the first workspace of the listing, every user as a member, no acting user.
ChatView agent_view(const automerge::Document& doc);

// The workspace resources (current workspace first, at most 8, with their channels and
// categories within a budget of 72) followed by the people resource (at most 23 people).
std::vector<actions::Resource> build_chat_resources(const ChatView& view,
                                                    const automerge::Document& doc);

// The chat application's registry for the agent: its resources and the "chat.action" decoder.
actions::ActionRegistry chat_registry(const automerge::Document& doc);

// The "@name" mentions of `members` in a posted text, in text order (byte offsets).
std::vector<Mention> recognise_mentions(std::string_view text,
                                        const std::vector<MentionCandidate>& members);

}  // namespace quen::chat
