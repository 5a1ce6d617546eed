/*
 * Applies each ChatAction to the automerge document inside the caller's open transaction.
 * apply_chat_action visits the variant and hands each alternative to one handler. Most handlers
 * first look up their target and return success without writing when it is missing or the value
 * already matches, so a no-op shows only as unmoved heads. Errors come from document writes,
 * through fail or a helper's Status. Posts must first pass admits_post, which checks the channel,
 * the id, the text length, the attachment and how deep a reply nests. Channel and category
 * positions are order integers: one past the largest among siblings when created, and swapped when
 * reordered.
 */
#include "quen/chat/apply.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "quen/base/unicode.h"
#include "quen/chat/agent_work.h"
#include "quen/chat/document.h"
#include "quen/chat/listing.h"
#include "quen/chat/messages.h"
#include "quen/chat/records_json.h"

namespace quen::chat {
namespace {

using A = ChatAction;

// These are the limits admits_post enforces: ids up to 128 bytes, text up to 65,536 bytes, names
// up to 255 bytes, blobs of exactly 64 hex characters, image and video sides up to kMaxSide, and
// attachment sizes up to kMaxSize.
constexpr size_t kMaxIdBytes = 128;
constexpr size_t kMaxTextBytes = 65536;
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kBlobDigits = 64;
constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxSize = 33554432;

// Looks up without creating, and returns null when either the root map or the entity map is
// missing.
std::optional<ObjId> entity(const Document& doc, std::string_view root_key, std::string_view id) {
  auto root = get_map(doc, ObjId::root(), root_key);
  if (!root) return std::nullopt;
  return get_map(doc, *root, id);
}

// Allows only ASCII letters, digits, '-' and '_'. "m-1_a" passes; "", "m 1" and any byte of a
// multibyte character fail.
bool valid_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdBytes) return false;
  return std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// The 255 limit counts bytes, so a name of 100 three-byte characters (300 bytes) is refused.
// Control characters U+0000 to U+001F and U+007F to U+009F are refused, tab included.
bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  size_t pos = 0;
  while (pos < name.size()) {
    // decode_next advances pos past the character it returns.
    const char32_t c = unicode::decode_next(name, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  }
  return true;
}

bool valid_blob(std::string_view blob) {
  return blob.size() == kBlobDigits && std::ranges::all_of(blob, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Every attachment needs a valid name and blob. After that, an image is judged by its sides, each
// 1 to kMaxSide. A video is judged by a size of 1 to kMaxSize and sides up to kMaxSide, with zero
// allowed. Any other alternative is judged by size alone.
bool valid_attachment(const Attachment& attachment) {
  return std::visit(
      [](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if (!valid_name(a.name) || !valid_blob(a.blob)) return false;
        if constexpr (std::is_same_v<T, Attachment::Image>) {
          return a.w >= 1 && a.w <= kMaxSide && a.h >= 1 && a.h <= kMaxSide;
        } else if constexpr (std::is_same_v<T, Attachment::Video>) {
          return a.size >= 1 && a.size <= kMaxSize && a.w <= kMaxSide && a.h <= kMaxSide;
        } else {
          return a.size >= 1 && a.size <= kMaxSize;
        }
      },
      attachment.value);
}

// Brings a text object to `wanted` by replacing only the middle that differs.
Status splice_text_diffed(Document& doc, const ObjId& text, std::string_view current,
                          std::string_view wanted) {
  // Working in UTF-32 makes the prefix, the suffix and the splice position count code points. For
  // example, "abcXdef" to "abcYZdef" gives prefix 3 and suffix 3, so one character at 3 is
  // replaced by "YZ".
  const std::u32string before = unicode::to_utf32(current);
  const std::u32string after = unicode::to_utf32(wanted);
  size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
    ++prefix;
  }
  size_t suffix = 0;
  // The suffix stops where the prefix ends, so the two never overlap: "aa" to "aaa" gives prefix 2
  // and suffix 0, inserting one "a" at 2 and removing nothing.
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  const size_t removed = before.size() - prefix - suffix;
  const std::string inserted =
      unicode::to_utf8(std::u32string_view(after).substr(prefix, after.size() - prefix - suffix));
  // Equal texts splice nothing, so the document records no change.
  if (removed == 0 && inserted.empty()) return {};
  if (auto s = doc.splice_text(text, prefix, removed, inserted); !s) return fail("put text");
  return {};
}

Status append_entry(Document& doc, const ObjId& list,
                    std::initializer_list<std::pair<const char*, automerge::ScalarValue>> values) {
  // The new map goes after the last item, and the puts stop at the first failure.
  auto entry = doc.insert_object(list, doc.length(list), automerge::ObjType::Map);
  if (!entry) return fail("put map");
  for (const auto& [key, value] : values) {
    if (auto s = put(doc, *entry, key, value); !s) return s;
  }
  return {};
}

// The reaction entries of a message equal to {emoji, user}, as list indexes.
std::vector<size_t> reaction_indexes(const Document& doc, const ObjId& reactions,
                                     std::string_view emoji, std::string_view user) {
  std::vector<size_t> found;
  // Items that are not maps are skipped, and a missing emoji or user reads as empty. Every match
  // is returned, in ascending order.
  const auto items = doc.list_items(reactions);
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].is_object || items[i].obj_type != automerge::ObjType::Map) continue;
    if (string_or_empty(doc, items[i].obj_id, "emoji") == emoji &&
        string_or_empty(doc, items[i].obj_id, "user") == user) {
      found.push_back(i);
    }
  }
  return found;
}

Status send(Document& doc, const A::SendMessage& post) {
  // A refused post returns success with no write, which callers see as unmoved heads.
  if (!admits_post(doc, post)) return {};
  Message message;
  message.id = post.id;
  message.author = post.author;
  message.ts = post.ts;
  // An absent parent is stored as an empty string, which admits_post reads as "not a reply".
  message.parent = post.parent.value_or("");
  message.text = post.text;
  message.mentions = post.mentions;
  message.attachment = post.attachment;
  message.reference = post.reference;
  return append_message(doc, post.channel, message);
}

// The previous text is appended to history with the edit's ts before the text changes, then edited
// becomes true. That previous text is empty when the message has no text object. An unknown
// message or an unchanged text writes nothing.
Status edit(Document& doc, const A::EditMessage& e) {
  auto found = find_message(doc, e.channel, e.id);
  if (!found) return {};
  auto existing = get_text(doc, found->map, "text");
  const std::string current = existing ? doc.text(*existing) : std::string();
  if (existing && current == e.text) return {};
  auto history = list_at(doc, found->map, "history");
  if (!history) return std::unexpected(std::move(history.error()));
  if (auto s = append_entry(doc, *history, {{"ts", e.ts}, {"text", current}}); !s) return s;
  auto text = text_at(doc, found->map, "text");
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto s = splice_text_diffed(doc, *text, existing ? current : "", e.text); !s) return s;
  return put(doc, found->map, "edited", true);
}

// find_message gives the message's list and index, and the item is erased there.
Status remove_message(Document& doc, const A::DeleteMessage& d) {
  auto found = find_message(doc, d.channel, d.id);
  if (!found) return {};
  if (auto s = doc.erase(found->list, found->index); !s) return fail("delete msg");
  return {};
}

Status add_reaction(Document& doc, const A::AddReaction& r) {
  auto found = find_message(doc, r.channel, r.msg);
  if (!found) return {};
  auto reactions = list_at(doc, found->map, "reactions");
  if (!reactions) return std::unexpected(std::move(reactions.error()));
  // An existing {emoji, user} pair makes the add a no-op, so a user reacts at most once per emoji.
  if (!reaction_indexes(doc, *reactions, r.emoji, r.user).empty()) return {};
  return append_entry(doc, *reactions, {{"emoji", r.emoji}, {"user", r.user}});
}

Status remove_reaction(Document& doc, const A::RemoveReaction& r) {
  auto found = find_message(doc, r.channel, r.msg);
  if (!found) return {};
  auto reactions = get_list(doc, found->map, "reactions");
  // No reactions list means there is nothing to remove.
  if (!reactions) return {};
  auto indexes = reaction_indexes(doc, *reactions, r.emoji, r.user);
  // From the back, so that earlier indexes stay valid.
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
    if (auto s = doc.erase(*reactions, *it); !s) return fail("delete reaction");
  }
  return {};
}

Status pin(Document& doc, const A::PinMessage& p) {
  auto found = find_message(doc, p.channel, p.msg);
  if (!found) return {};
  return put_bool_if_different(doc, found->map, "pinned", p.pinned);
}

// 1 + the largest order among `orders`, or 0 when there is none.
int64_t next_order(const std::vector<int64_t>& orders) {
  if (orders.empty()) return 0;
  return *std::ranges::max_element(orders) + 1;
}

Status create_channel(Document& doc, const A::CreateChannel& c) {
  std::vector<int64_t> orders;
  // Siblings share workspace and category, and an empty category forms its own uncategorised
  // group. With siblings at 0, 1 and 5, the new channel gets 6.
  for (const auto& channel : list_channels(doc)) {
    if (channel.workspace == c.workspace && channel.category == c.category) {
      orders.push_back(channel.order);
    }
  }
  const int64_t order = next_order(orders);
  auto channels = map_at(doc, ObjId::root(), keys::kChannels);
  if (!channels) return std::unexpected(std::move(channels.error()));
  auto channel = map_at(doc, *channels, c.id);
  if (!channel) return std::unexpected(std::move(channel.error()));
  // The topic starts empty, and put writes each member, stopping at the first failure.
  for (auto [key, value] :
       {std::pair<const char*, automerge::ScalarValue>{"workspace", c.workspace},
        {"category", c.category},
        {"name", c.name},
        {"topic", ""},
        {"kind", channel_kind_text(c.kind)},
        {"order", order}}) {
    if (auto s = put(doc, *channel, key, std::move(value)); !s) return s;
  }
  // A voice channel also gets an empty call map under the voice root, where its participants are
  // kept.
  if (c.kind != ChannelKind::Voice) return {};
  auto voice = map_at(doc, ObjId::root(), keys::kVoice);
  if (!voice) return std::unexpected(std::move(voice.error()));
  if (auto call = map_at(doc, *voice, c.id); !call) return std::unexpected(std::move(call.error()));
  return {};
}

Status create_category(Document& doc, const A::CreateCategory& c) {
  std::vector<int64_t> orders;
  for (const auto& category : list_categories(doc)) {
    // Categories are ordered per workspace only.
    if (category.workspace == c.workspace) orders.push_back(category.order);
  }
  const int64_t order = next_order(orders);
  auto categories = map_at(doc, ObjId::root(), keys::kCategories);
  if (!categories) return std::unexpected(std::move(categories.error()));
  auto category = map_at(doc, *categories, c.id);
  if (!category) return std::unexpected(std::move(category.error()));
  for (auto [key, value] :
       {std::pair<const char*, automerge::ScalarValue>{"workspace", c.workspace},
        {"name", c.name},
        {"order", order},
        {"collapsed", false}}) {
    if (auto s = put(doc, *category, key, std::move(value)); !s) return s;
  }
  return {};
}

Status rename(Document& doc, std::string_view root_key, const std::string& id,
              const std::string& name) {
  auto found = entity(doc, root_key, id);
  // An unknown id is a no-op.
  if (!found) return {};
  return put(doc, *found, "name", name);
}

Status delete_category(Document& doc, const A::DeleteCategory& d) {
  auto categories = get_map(doc, ObjId::root(), keys::kCategories);
  // An unknown category is a no-op; otherwise its channels are moved before the category is
  // erased.
  if (!categories || !get_map(doc, *categories, d.id)) return {};
  auto channels = list_channels(doc);
  // Moved channels keep their relative order after the uncategorised ones.
  std::vector<const Channel*> moved;
  for (const auto& channel : channels) {
    if (channel.category == d.id) moved.push_back(&channel);
  }
  // Channels are sorted by old order and the channel list is re-read for each one, so each move
  // sees the new order from the previous move. For example, uncategorised orders 0 and 1 with
  // moved orders 5 and 2 give the moved channels 2 and 3, with the old 2 first.
  std::ranges::stable_sort(moved, {}, &Channel::order);
  auto channels_map = get_map(doc, ObjId::root(), keys::kChannels);
  // moved points into channels, which stays unchanged because each pass reads a fresh list.
  for (const Channel* channel : moved) {
    std::vector<int64_t> orders;
    for (const auto& other : list_channels(doc)) {
      if (other.workspace == channel->workspace && other.category.empty()) {
        orders.push_back(other.order);
      }
    }
    auto map = get_map(doc, *channels_map, channel->id);
    if (auto s = put(doc, *map, "category", ""); !s) return s;
    if (auto s = put(doc, *map, "order", next_order(orders)); !s) return s;
  }
  if (auto s = doc.erase(*categories, d.id); !s) return fail("delete category");
  return {};
}

// Siblings share the workspace and category. With a at 0, b at 1 and c at 2, moving b up gives b 0
// and a 1.
Status reorder(Document& doc, const A::ReorderChannel& r) {
  auto channels = list_channels(doc);
  auto self = std::ranges::find(channels, r.id, &Channel::id);
  if (self == channels.end()) return {};
  std::vector<Channel> siblings;
  for (const auto& channel : channels) {
    if (channel.workspace == self->workspace && channel.category == self->category) {
      siblings.push_back(channel);
    }
  }
  std::ranges::stable_sort(siblings, {}, &Channel::order);
  auto at = std::ranges::find(siblings, r.id, &Channel::id);
  const size_t index = static_cast<size_t>(at - siblings.begin());
  // Moving the first channel up or the last one down does nothing.
  if (r.up ? index == 0 : index + 1 >= siblings.size()) return {};
  const Channel& other = siblings[r.up ? index - 1 : index + 1];
  auto channels_map = *get_map(doc, ObjId::root(), keys::kChannels);
  auto self_map = *get_map(doc, channels_map, self->id);
  auto other_map = *get_map(doc, channels_map, other.id);
  if (auto s = put_int_if_different(doc, self_map, "order", other.order); !s) return s;
  return put_int_if_different(doc, other_map, "order", self->order);
}

Status delete_channel(Document& doc, const A::DeleteChannel& d) {
  // Each root map that exists loses the id's key, so messages, call state and drafts go with the
  // channel.
  for (auto root_key : {keys::kChannels, keys::kMessages, keys::kVoice, keys::kDrafts}) {
    if (auto root = get_map(doc, ObjId::root(), root_key)) {
      if (auto s = erase_key(doc, *root, d.id); !s) return s;
    }
  }
  return {};
}

Status mark_read(Document& doc, const A::MarkRead& m) {
  // The read map and the channel's map are reached through map_at, which create_channel relies on
  // to make new maps. The user's count is then written only if it differs.
  auto read = map_at(doc, ObjId::root(), keys::kRead);
  if (!read) return std::unexpected(std::move(read.error()));
  auto channel = map_at(doc, *read, m.channel);
  if (!channel) return std::unexpected(std::move(channel.error()));
  return put_int_if_different(doc, *channel, m.user, m.count);
}

Status set_agent_work(Document& doc, const A::SetAgentWork& w) {
  auto found = find_message(doc, w.channel, w.msg);
  if (!found) return {};
  // The work is written only when it differs from what the message holds.
  if (read_agent_work(doc, found->map) != w.work) {
    if (auto s = write_agent_work(doc, found->map, w.work); !s) return s;
  }
  // say fills only an existing, empty text, so a message that already has text keeps it.
  if (!w.say || w.say->empty()) return {};
  auto text = get_text(doc, found->map, "text");
  if (!text || doc.length(*text) != 0) return {};
  if (auto s = doc.splice_text(*text, 0, 0, *w.say); !s) return fail("put text");
  return {};
}

// Reaches voice, then channel, then user through map_at, so a write through the result makes the
// participant entry when it is absent.
Result<ObjId> participant(Document& doc, std::string_view channel, std::string_view user) {
  auto voice = map_at(doc, ObjId::root(), keys::kVoice);
  if (!voice) return voice;
  auto call = map_at(doc, *voice, channel);
  if (!call) return call;
  return map_at(doc, *call, user);
}

Status join_call(Document& doc, const A::JoinCall& j) {
  auto p = participant(doc, j.channel, j.user);
  if (!p) return std::unexpected(std::move(p.error()));
  // A talking member marks a joined participant, so rejoining keeps the current flags.
  if (doc.get(*p, std::string("talking"))) return {};
  for (auto key : {"talking", "muted", "deafened", "audio_only", "sharing"}) {
    if (auto s = put(doc, *p, key, false); !s) return s;
  }
  return {};
}

Status leave_call(Document& doc, const A::LeaveCall& l) {
  auto voice = get_map(doc, ObjId::root(), keys::kVoice);
  // No voice map or call means there is nothing to leave.
  if (!voice) return {};
  auto call = get_map(doc, *voice, l.channel);
  if (!call) return {};
  return erase_key(doc, *call, l.user);
}

Status set_call_state(Document& doc, const A::SetCallState& c) {
  auto p = participant(doc, c.channel, c.user);
  if (!p) return std::unexpected(std::move(p.error()));
  // These four flags are written unconditionally, unlike the single flags elsewhere, and sharing
  // is left as it is.
  for (auto [key, value] : {std::pair{"talking", c.talking},
                            {"muted", c.muted},
                            {"deafened", c.deafened},
                            {"audio_only", c.audio_only}}) {
    if (auto s = put(doc, *p, key, value); !s) return s;
  }
  return {};
}

}  // namespace

bool admits_post(const Document& doc, const A::SendMessage& post) {
  // The channel must exist in the channels map.
  if (!entity(doc, keys::kChannels, post.channel)) return false;
  // The id must be well formed and not already used in this channel.
  if (!valid_id(post.id) || find_message(doc, post.channel, post.id)) return false;
  // Text length is counted in bytes, not characters.
  if (post.text.size() > kMaxTextBytes) return false;
  if (post.attachment && !valid_attachment(*post.attachment)) return false;
  if (post.parent) {
    // A parent that cannot be found passes. A found parent that is itself a reply fails, so m2
    // replying to m1, which replies to m0, is refused.
    if (auto parent = find_message(doc, post.channel, *post.parent)) {
      if (!string_or_empty(doc, parent->map, "parent").empty()) return false;
    }
  }
  return true;
}

Status apply_chat_action(Document& doc, const ChatAction& action) {
  // Each alternative reaches exactly one handler. The final static_assert makes a new alternative
  // fail to compile until it gets its own branch.
  return std::visit(
      [&](const auto& a) -> Status {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, A::SendMessage>) {
          return send(doc, a);
        } else if constexpr (std::is_same_v<T, A::EditMessage>) {
          return edit(doc, a);
        } else if constexpr (std::is_same_v<T, A::DeleteMessage>) {
          return remove_message(doc, a);
        } else if constexpr (std::is_same_v<T, A::AddReaction>) {
          return add_reaction(doc, a);
        } else if constexpr (std::is_same_v<T, A::RemoveReaction>) {
          return remove_reaction(doc, a);
        } else if constexpr (std::is_same_v<T, A::PinMessage>) {
          return pin(doc, a);
        } else if constexpr (std::is_same_v<T, A::CreateChannel>) {
          return create_channel(doc, a);
        } else if constexpr (std::is_same_v<T, A::CreateCategory>) {
          return create_category(doc, a);
        } else if constexpr (std::is_same_v<T, A::RenameCategory>) {
          return rename(doc, keys::kCategories, a.id, a.name);
        } else if constexpr (std::is_same_v<T, A::DeleteCategory>) {
          return delete_category(doc, a);
        } else if constexpr (std::is_same_v<T, A::SetCategoryCollapsed>) {
          auto found = entity(doc, keys::kCategories, a.id);
          // An unknown category is a no-op, and collapsed is written only when it differs.
          return found ? put_bool_if_different(doc, *found, "collapsed", a.collapsed) : Status{};
        } else if constexpr (std::is_same_v<T, A::ReorderChannel>) {
          return reorder(doc, a);
        } else if constexpr (std::is_same_v<T, A::RenameChannel>) {
          return rename(doc, keys::kChannels, a.id, a.name);
        } else if constexpr (std::is_same_v<T, A::DeleteChannel>) {
          return delete_channel(doc, a);
        } else if constexpr (std::is_same_v<T, A::ArchiveChannel>) {
          auto found = entity(doc, keys::kChannels, a.id);
          return found ? put_bool_if_different(doc, *found, "archived", a.archived) : Status{};
        } else if constexpr (std::is_same_v<T, A::MarkRead>) {
          return mark_read(doc, a);
        } else if constexpr (std::is_same_v<T, A::SetAgentWork>) {
          return set_agent_work(doc, a);
        } else if constexpr (std::is_same_v<T, A::JoinCall>) {
          return join_call(doc, a);
        } else if constexpr (std::is_same_v<T, A::LeaveCall>) {
          return leave_call(doc, a);
        } else if constexpr (std::is_same_v<T, A::SetCallState>) {
          return set_call_state(doc, a);
        } else if constexpr (std::is_same_v<T, A::SetScreenShare>) {
          auto p = participant(doc, a.channel, a.user);
          if (!p) return std::unexpected(std::move(p.error()));
          // sharing is the one call flag SetCallState leaves alone; here it is written only when
          // it differs.
          return put_bool_if_different(doc, *p, "sharing", a.sharing);
        } else {
          static_assert(std::is_same_v<T, A::SetCallTicket>);
          auto p = participant(doc, a.channel, a.user);
          if (!p) return std::unexpected(std::move(p.error()));
          // The ticket is written only when it differs.
          return put_string_if_different(doc, *p, "ticket", a.ticket);
        }
      },
      action.value);
}

}  // namespace quen::chat
