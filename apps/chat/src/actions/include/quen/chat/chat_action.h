/*
 * Declares the chat app's two record types as tagged unions of plain structs. ChatAction covers 22
 * kinds of change to the chat document, and ChatOperation covers 6 window-navigation requests.
 * Each alternative holds only ids, text, numbers, nested records and flags, with defaulted
 * equality, so two records are equal when they hold the same alternative with equal fields.
 * action_json.cc maps each variant index to a name and each struct to a field table for JSON.
 * apply.cc sends each ChatAction alternative to one function that changes the document, and it
 * takes no ChatOperation.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quen/chat/listing.h"
#include "quen/chat/records.h"

namespace quen::chat {

// Every change to the chat document, as a record. Strings name ids (channel, msg, id, workspace,
// category, user, author).
struct ChatAction {
  // Applied only when admits_post accepts it: the channel exists, and the id is 1 to 128 bytes of
  // letters, digits, '-' or '_', unused in that channel. The text must also be at most 65,536
  // bytes, and any attachment and parent must pass their checks.
  struct SendMessage {
    std::string channel;
    std::string id;
    std::string author;
    int64_t ts = 0;
    std::string text;
    // An absent parent is stored as empty. A parent that is found must itself have an empty
    // parent, so replies nest only one level.
    std::optional<std::string> parent;
    std::optional<Attachment> attachment;
    // Written as [] when empty, never as null, and read as empty when the member is missing.
    std::vector<Mention> mentions;
    std::optional<ResourceRef> reference;
    friend bool operator==(const SendMessage&, const SendMessage&) = default;
  };
  // The previous text is pushed onto the message's history with this ts before the text is
  // changed; an equal text changes nothing.
  struct EditMessage {
    std::string channel;
    std::string id;
    std::string text;
    int64_t ts = 0;
    friend bool operator==(const EditMessage&, const EditMessage&) = default;
  };
  struct DeleteMessage {
    std::string channel;
    std::string id;
    friend bool operator==(const DeleteMessage&, const DeleteMessage&) = default;
  };
  struct AddReaction {
    std::string channel;
    std::string msg;
    std::string emoji;
    std::string user;
    friend bool operator==(const AddReaction&, const AddReaction&) = default;
  };
  struct RemoveReaction {
    std::string channel;
    std::string msg;
    std::string emoji;
    std::string user;
    friend bool operator==(const RemoveReaction&, const RemoveReaction&) = default;
  };
  // Written only when it differs from the stored flag.
  struct PinMessage {
    std::string channel;
    std::string msg;
    bool pinned = false;
    friend bool operator==(const PinMessage&, const PinMessage&) = default;
  };
  // An empty category means the channel is uncategorised. Its order becomes one past the largest
  // among channels with the same workspace and category, and a Voice channel also gets an entry in
  // the voice map.
  struct CreateChannel {
    std::string workspace;
    std::string category;
    std::string id;
    std::string name;
    ChannelKind kind = ChannelKind::Text;
    friend bool operator==(const CreateChannel&, const CreateChannel&) = default;
  };
  struct CreateCategory {
    std::string workspace;
    std::string id;
    std::string name;
    friend bool operator==(const CreateCategory&, const CreateCategory&) = default;
  };
  struct RenameCategory {
    std::string id;
    std::string name;
    friend bool operator==(const RenameCategory&, const RenameCategory&) = default;
  };
  struct DeleteCategory {
    std::string id;
    friend bool operator==(const DeleteCategory&, const DeleteCategory&) = default;
  };
  struct SetCategoryCollapsed {
    std::string id;
    bool collapsed = false;
    friend bool operator==(const SetCategoryCollapsed&, const SetCategoryCollapsed&) = default;
  };
  // Swaps order with the neighbour above (when up) or below, among channels of the same workspace
  // and category; at either end nothing changes.
  struct ReorderChannel {
    std::string id;
    bool up = false;
    friend bool operator==(const ReorderChannel&, const ReorderChannel&) = default;
  };
  struct RenameChannel {
    std::string id;
    std::string name;
    friend bool operator==(const RenameChannel&, const RenameChannel&) = default;
  };
  // Erases the id from the channel, message, voice and draft root maps together.
  struct DeleteChannel {
    std::string id;
    friend bool operator==(const DeleteChannel&, const DeleteChannel&) = default;
  };
  struct ArchiveChannel {
    std::string id;
    bool archived = false;
    friend bool operator==(const ArchiveChannel&, const ArchiveChannel&) = default;
  };
  struct MarkRead {
    std::string channel;
    std::string user;
    // Stored under the read map as channel then user, and written only when it differs.
    int64_t count = 0;
    friend bool operator==(const MarkRead&, const MarkRead&) = default;
  };
  struct SetAgentWork {
    std::string channel;
    std::string msg;
    AgentWork work;
    // Put into the message's text only when that text exists and is empty; an absent or empty say
    // writes nothing.
    std::optional<std::string> say;
    friend bool operator==(const SetAgentWork&, const SetAgentWork&) = default;
  };
  // A participant that already has a talking member is left untouched; otherwise all five call
  // flags start false.
  struct JoinCall {
    std::string channel;
    std::string user;
    friend bool operator==(const JoinCall&, const JoinCall&) = default;
  };
  struct LeaveCall {
    std::string channel;
    std::string user;
    friend bool operator==(const LeaveCall&, const LeaveCall&) = default;
  };
  // All four flags are written on every apply, while sharing is set only by SetScreenShare.
  struct SetCallState {
    std::string channel;
    std::string user;
    bool talking = false;
    bool muted = false;
    bool deafened = false;
    bool audio_only = false;
    friend bool operator==(const SetCallState&, const SetCallState&) = default;
  };
  struct SetScreenShare {
    std::string channel;
    std::string user;
    bool sharing = false;
    friend bool operator==(const SetScreenShare&, const SetScreenShare&) = default;
  };
  struct SetCallTicket {
    std::string channel;
    std::string user;
    std::string ticket;
    friend bool operator==(const SetCallTicket&, const SetCallTicket&) = default;
  };

  using Variant = std::variant<SendMessage, EditMessage, DeleteMessage, AddReaction, RemoveReaction,
                               PinMessage, CreateChannel, CreateCategory, RenameCategory,
                               DeleteCategory, SetCategoryCollapsed, ReorderChannel, RenameChannel,
                               DeleteChannel, ArchiveChannel, MarkRead, SetAgentWork, JoinCall,
                               LeaveCall, SetCallState, SetScreenShare, SetCallTicket>;
  // The alternative's index picks its name from the table in action_json.cc, so the Variant list
  // and that table must stay in the same order.
  Variant value;

  // Returns null when value holds another alternative.
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  // The variant name as written in JSON, e.g. "MarkRead".
  std::string_view name() const;
  // The variant name and its fields ("MarkRead {\"channel\":...}").
  std::string debug() const;
  friend bool operator==(const ChatAction&, const ChatAction&) = default;
};

// Navigation in the chat application's window: published, never applied by the agent.
struct ChatOperation {
  struct OpenWorkspace {
    std::string workspace;
    friend bool operator==(const OpenWorkspace&, const OpenWorkspace&) = default;
  };
  struct OpenChannel {
    std::string workspace;
    std::string channel;
    friend bool operator==(const OpenChannel&, const OpenChannel&) = default;
  };
  struct OpenCategory {
    std::string workspace;
    std::string category;
    friend bool operator==(const OpenCategory&, const OpenCategory&) = default;
  };
  struct RevealMessage {
    std::string workspace;
    std::string channel;
    std::string message;
    std::optional<std::string> parent;
    friend bool operator==(const RevealMessage&, const RevealMessage&) = default;
  };
  struct OpenPerson {
    std::string user;
    friend bool operator==(const OpenPerson&, const OpenPerson&) = default;
  };
  struct ImportAttachment {
    std::string channel;
    std::string path;
    friend bool operator==(const ImportAttachment&, const ImportAttachment&) = default;
  };
  using Variant = std::variant<OpenWorkspace, OpenChannel, OpenCategory, RevealMessage, OpenPerson,
                               ImportAttachment>;
  // As in ChatAction, the index picks the name, so this order must match the operation names
  // table.
  Variant value;

  std::string_view name() const;
  friend bool operator==(const ChatOperation&, const ChatOperation&) = default;
};

}  // namespace quen::chat
