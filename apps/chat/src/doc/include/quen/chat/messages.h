#pragma once

#include <optional>
#include <string_view>

#include "quen/chat/document.h"
#include "quen/chat/listing.h"

namespace quen::chat {

// A message map found in a channel's list: the first whose "id" equals the id.
struct FoundMessage {
  ObjId list;
  size_t index = 0;
  ObjId map;
};
std::optional<FoundMessage> find_message(const Document& doc, std::string_view channel,
                                         std::string_view id);

// Appends a whole message at the end of the channel's list (created when missing). A refused
// insert is the internal error "insert msg".
Status append_message(Document& doc, std::string_view channel, const Message& message);

}  // namespace quen::chat
