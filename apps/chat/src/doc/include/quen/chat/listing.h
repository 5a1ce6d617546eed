/*
 * Declares the plain record structs that chat code passes around, together with readers that turn
 * a chat document into them. Only Reaction, EarlierText and Message define ==, so those are the
 * only records that can be compared whole. Stored enum text goes through the parse helpers, and
 * channel_kind_text converts a kind back to text.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quen/chat/document.h"
#include "quen/chat/records.h"

// The chat document read as lists of records, in the maps' key order (messages in list order).
namespace quen::chat {

struct Workspace {
  std::string id;
  std::string name;
  std::string glyph;
  int64_t color_idx = 0;
  int64_t order = 0;
};

enum class UserStatus { Available, Idle, Dnd, Offline };

struct User {
  std::string id;
  std::string name;
  std::string initials;
  int64_t color_idx = 0;
  UserStatus status = UserStatus::Available;
  bool agent = false;
};

struct Category {
  std::string id;
  std::string workspace;
  std::string name;
  int64_t order = 0;
  bool collapsed = false;
};

enum class ChannelKind { Text, Voice };

// workspace and category hold ids; the fixture stores category as "" for channels outside any
// category.
struct Channel {
  std::string id;
  std::string workspace;
  std::string category;
  std::string name;
  std::string topic;
  ChannelKind kind = ChannelKind::Text;
  // The catalogue sorts channels on this field and keeps key order on ties.
  int64_t order = 0;
  bool archived = false;
};

struct Reaction {
  std::string emoji;
  std::string user;
  friend bool operator==(const Reaction&, const Reaction&) = default;
};

struct EarlierText {
  int64_t ts = 0;
  std::string text;
  friend bool operator==(const EarlierText&, const EarlierText&) = default;
};

// One message as stored; `parent` is empty for a top-level message.
struct Message {
  std::string id;
  std::string author;
  int64_t ts = 0;
  std::string parent;
  bool edited = false;
  std::string text;
  std::vector<Reaction> reactions;
  std::vector<Mention> mentions;
  std::vector<EarlierText> history;
  std::optional<Attachment> attachment;
  std::optional<ResourceRef> reference;
  bool pinned = false;
  std::optional<AgentWork> work;
  friend bool operator==(const Message&, const Message&) = default;
};

// The catalogue matches `user` against the acting user to decide between join and the in-call
// controls.
struct Participant {
  std::string user;
  std::string ticket;
  bool talking = false;
  bool muted = false;
  bool deafened = false;
  bool audio_only = false;
  bool sharing = false;
};

UserStatus parse_user_status(std::string_view stored);
ChannelKind parse_channel_kind(std::string_view stored);
std::string_view channel_kind_text(ChannelKind kind);  // "text", "voice"

std::vector<Workspace> list_workspaces(const Document& doc);
std::vector<User> list_users(const Document& doc);
std::vector<Category> list_categories(const Document& doc);
std::vector<Channel> list_channels(const Document& doc);
std::vector<Message> list_messages(const Document& doc, std::string_view channel);
std::vector<Participant> list_participants(const Document& doc, std::string_view channel);
// How many messages a channel holds, without reading them.
size_t message_count(const Document& doc, std::string_view channel);
// Reads one message map, given that map's object id.
Message read_message(const Document& doc, const ObjId& message);

}  // namespace quen::chat
