/*
 * Reads the chat document into plain records. Workspaces, users, categories and channels come from
 * root maps keyed by id, messages from a per-channel list under the messages map, and voice
 * participants from a per-channel map of users. Every field goes through the defaulting readers,
 * so a missing or mistyped field becomes "", 0 or false rather than an error, and entries that are
 * not maps are skipped. read_message rebuilds one message with its nested lists, attachment, JSON
 * reference and agent work, using the key names append_message writes.
 */
#include "quen/chat/listing.h"

#include "quen/chat/agent_work.h"
#include "quen/chat/records_json.h"

namespace quen::chat {
namespace {

// Calls `read` with the id and map of every entry of a root map, in key order.
template <typename T, typename Read>
std::vector<T> list_of(const Document& doc, std::string_view root_key, Read read) {
  std::vector<T> out;
  auto root = get_map(doc, ObjId::root(), root_key);
  if (!root) return out;
  // The key becomes the record id; values under the root map that are not maps are passed over by
  // the next check.
  for (const auto& id : doc.keys(*root)) {
    auto entry = get_map(doc, *root, id);
    if (!entry) continue;
    out.push_back(read(id, *entry));
  }
  return out;
}

// Absent when either the messages map or the channel's list is missing or has the wrong type.
std::optional<ObjId> message_list(const Document& doc, std::string_view channel) {
  auto messages = get_map(doc, ObjId::root(), keys::kMessages);
  if (!messages) return std::nullopt;
  return get_list(doc, *messages, channel);
}

// The maps of a list, in order.
std::vector<ObjId> maps_of(const Document& doc, const std::optional<ObjId>& list) {
  std::vector<ObjId> out;
  if (!list) return out;
  for (const auto& item : doc.list_items(*list)) {
    // Scalars and non-map objects are dropped, so positions in the result need not match positions
    // in the list.
    if (item.is_object && item.obj_type == automerge::ObjType::Map) out.push_back(item.obj_id);
  }
  return out;
}

}  // namespace

// Any other text, including "" from an absent field, falls back to Available; for example "away"
// reads as Available.
UserStatus parse_user_status(std::string_view stored) {
  if (stored == "idle") return UserStatus::Idle;
  if (stored == "dnd") return UserStatus::Dnd;
  if (stored == "offline") return UserStatus::Offline;
  return UserStatus::Available;
}

// Everything except "voice" is Text, and channel_kind_text writes the two kinds back as the same
// strings.
ChannelKind parse_channel_kind(std::string_view stored) {
  return stored == "voice" ? ChannelKind::Voice : ChannelKind::Text;
}

std::string_view channel_kind_text(ChannelKind kind) {
  return kind == ChannelKind::Voice ? "voice" : "text";
}

std::vector<Workspace> list_workspaces(const Document& doc) {
  return list_of<Workspace>(doc, keys::kWorkspaces, [&](const std::string& id, const ObjId& m) {
    return Workspace{id, string_or_empty(doc, m, "name"), string_or_empty(doc, m, "glyph"),
                     int_or_zero(doc, m, "color_idx"), int_or_zero(doc, m, "order")};
  });
}

std::vector<User> list_users(const Document& doc) {
  return list_of<User>(doc, keys::kUsers, [&](const std::string& id, const ObjId& m) {
    return User{id,
                string_or_empty(doc, m, "name"),
                string_or_empty(doc, m, "initials"),
                int_or_zero(doc, m, "color_idx"),
                parse_user_status(string_or_empty(doc, m, "status")),
                flag(doc, m, "agent")};
  });
}

std::vector<Category> list_categories(const Document& doc) {
  return list_of<Category>(doc, keys::kCategories, [&](const std::string& id, const ObjId& m) {
    return Category{id, string_or_empty(doc, m, "workspace"), string_or_empty(doc, m, "name"),
                    int_or_zero(doc, m, "order"), flag(doc, m, "collapsed")};
  });
}

std::vector<Channel> list_channels(const Document& doc) {
  return list_of<Channel>(doc, keys::kChannels, [&](const std::string& id, const ObjId& m) {
    return Channel{id,
                   string_or_empty(doc, m, "workspace"),
                   string_or_empty(doc, m, "category"),
                   string_or_empty(doc, m, "name"),
                   string_or_empty(doc, m, "topic"),
                   parse_channel_kind(string_or_empty(doc, m, "kind")),
                   int_or_zero(doc, m, "order"),
                   flag(doc, m, "archived")};
  });
}

Message read_message(const Document& doc, const ObjId& m) {
  Message out;
  // The message id comes from its own "id" field, since messages sit in a list rather than under
  // id keys.
  out.id = string_or_empty(doc, m, "id");
  out.author = string_or_empty(doc, m, "author");
  out.ts = int_or_zero(doc, m, "ts");
  out.parent = string_or_empty(doc, m, "parent");
  out.edited = flag(doc, m, "edited");
  // Only a text object is read; a plain string stored under "text" leaves the text empty.
  if (auto text = get_text(doc, m, "text")) out.text = doc.text(*text);
  for (const auto& r : maps_of(doc, get_list(doc, m, "reactions"))) {
    out.reactions.push_back({string_or_empty(doc, r, "emoji"), string_or_empty(doc, r, "user")});
  }
  for (const auto& r : maps_of(doc, get_list(doc, m, "mentions"))) {
    // Negative or absent offsets become 0 before the unsigned cast, so a stored start of -3 reads
    // as 0.
    const int64_t start = int_or_zero(doc, r, "start");
    const int64_t len = int_or_zero(doc, r, "len");
    out.mentions.push_back({string_or_empty(doc, r, "user"),
                            static_cast<uint64_t>(start < 0 ? 0 : start),
                            static_cast<uint64_t>(len < 0 ? 0 : len), flag(doc, r, "agent")});
  }
  for (const auto& h : maps_of(doc, get_list(doc, m, "history"))) {
    out.history.push_back({int_or_zero(doc, h, "ts"), string_or_empty(doc, h, "text")});
  }
  if (auto a = get_map(doc, m, "attachment")) {
    const std::string kind = string_or_empty(doc, *a, "kind");
    const std::string name = string_or_empty(doc, *a, "name");
    const std::string blob = string_or_empty(doc, *a, "blob");
    auto u32 = [&](const char* key) { return static_cast<uint32_t>(int_or_zero(doc, *a, key)); };
    auto u64 = [&](const char* key) { return static_cast<uint64_t>(int_or_zero(doc, *a, key)); };
    // An attachment map whose kind is missing or not one of these three leaves the attachment
    // unset.
    if (kind == "image") {
      out.attachment = Attachment{Attachment::Image{name, blob, u32("w"), u32("h")}};
    } else if (kind == "video") {
      out.attachment = Attachment{Attachment::Video{name, blob, u32("w"), u32("h"), u64("size")}};
    } else if (kind == "file") {
      out.attachment = Attachment{Attachment::File{name, blob, u64("size")}};
    }
  }
  if (auto reference = get_string(doc, m, "reference")) {
    // The reference is stored as JSON text; text that does not parse leaves the reference unset
    // without failing the read.
    if (auto parsed = parse_record<ResourceRef>(*reference)) out.reference = std::move(*parsed);
  }
  out.pinned = flag(doc, m, "pinned");
  out.work = read_agent_work(doc, m);
  return out;
}

std::vector<Message> list_messages(const Document& doc, std::string_view channel) {
  std::vector<Message> out;
  for (const auto& m : maps_of(doc, message_list(doc, channel))) {
    out.push_back(read_message(doc, m));
  }
  return out;
}

size_t message_count(const Document& doc, std::string_view channel) {
  // Counts every list item, including the non-maps that list_messages drops, so the count can
  // exceed that list's size.
  auto list = message_list(doc, channel);
  return list ? doc.length(*list) : 0;
}

std::vector<Participant> list_participants(const Document& doc, std::string_view channel) {
  std::vector<Participant> out;
  auto voice = get_map(doc, ObjId::root(), keys::kVoice);
  if (!voice) return out;
  auto call = get_map(doc, *voice, channel);
  if (!call) return out;
  // Each key of the channel's call map is a user id, and its map holds that participant's ticket
  // and flags.
  for (const auto& user : doc.keys(*call)) {
    auto m = get_map(doc, *call, user);
    if (!m) continue;
    out.push_back({user, string_or_empty(doc, *m, "ticket"), flag(doc, *m, "talking"),
                   flag(doc, *m, "muted"), flag(doc, *m, "deafened"), flag(doc, *m, "audio_only"),
                   flag(doc, *m, "sharing")});
  }
  return out;
}

}  // namespace quen::chat
