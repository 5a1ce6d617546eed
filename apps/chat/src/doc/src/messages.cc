/*
 * Finds and appends chat messages in the per-channel lists under the root messages map.
 * append_message creates the messages map and channel list on first use and appends a new map to
 * the list. It then writes the scalar fields, a text object, reactions, mentions, the optional
 * reference, pinned flag and agent work, the history and finally the attachment, under the keys
 * read_message reads. Each step returns at its first failure, and writes made before that point
 * stay in the document.
 */
#include "quen/chat/messages.h"

#include "quen/chat/agent_work.h"
#include "quen/chat/records_json.h"

namespace quen::chat {
namespace {

// Inserting at the current length appends after the last item.
Result<ObjId> append_map(Document& doc, const ObjId& list) {
  auto inserted = doc.insert_object(list, doc.length(list), automerge::ObjType::Map);
  if (!inserted) return fail("put map");
  return *inserted;
}

Status write_attachment(Document& doc, const ObjId& message, const Attachment& attachment) {
  auto map = map_at(doc, message, "attachment");
  if (!map) return std::unexpected(std::move(map.error()));
  // Writes the pairs in order and stops at the first failing put.
  auto put_all =
      [&](std::initializer_list<std::pair<const char*, automerge::ScalarValue>> values) -> Status {
    for (const auto& [key, value] : values) {
      if (auto s = put(doc, *map, key, value); !s) return s;
    }
    return {};
  };
  // Sizes are stored as signed int64 because get_int reads integers that way; read_message casts
  // them back to the unsigned widths.
  if (const auto* image = std::get_if<Attachment::Image>(&attachment.value)) {
    return put_all({{"kind", "image"},
                    {"name", image->name},
                    {"blob", image->blob},
                    {"w", static_cast<int64_t>(image->w)},
                    {"h", static_cast<int64_t>(image->h)}});
  }
  if (const auto* video = std::get_if<Attachment::Video>(&attachment.value)) {
    return put_all({{"kind", "video"},
                    {"name", video->name},
                    {"blob", video->blob},
                    {"w", static_cast<int64_t>(video->w)},
                    {"h", static_cast<int64_t>(video->h)},
                    {"size", static_cast<int64_t>(video->size)}});
  }
  // Assumes File is the only alternative left once Image and Video are ruled out; std::get throws
  // bad_variant_access otherwise.
  const auto& file = std::get<Attachment::File>(attachment.value);
  return put_all({{"kind", "file"},
                  {"name", file.name},
                  {"blob", file.blob},
                  {"size", static_cast<int64_t>(file.size)}});
}

}  // namespace

std::optional<FoundMessage> find_message(const Document& doc, std::string_view channel,
                                         std::string_view id) {
  auto messages = get_map(doc, ObjId::root(), keys::kMessages);
  if (!messages) return std::nullopt;
  auto list = get_list(doc, *messages, channel);
  if (!list) return std::nullopt;
  const auto items = doc.list_items(*list);
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    if (!item.is_object || item.obj_type != automerge::ObjType::Map) continue;
    // The first map with a matching "id" wins, and a map without "id" never matches. The returned
    // index counts every item of the list, non-maps included, so it addresses the item directly.
    if (get_string(doc, item.obj_id, "id") == id) return FoundMessage{*list, i, item.obj_id};
  }
  return std::nullopt;
}

Status append_message(Document& doc, std::string_view channel, const Message& message) {
  auto messages = map_at(doc, ObjId::root(), keys::kMessages);
  if (!messages) return std::unexpected(std::move(messages.error()));
  auto list = list_at(doc, *messages, channel);
  if (!list) return std::unexpected(std::move(list.error()));
  auto inserted = doc.insert_object(*list, doc.length(*list), automerge::ObjType::Map);
  if (!inserted) return fail("insert msg");
  const ObjId m = *inserted;
  for (auto [key, value] : {std::pair<const char*, automerge::ScalarValue>{"id", message.id},
                            {"author", message.author},
                            {"ts", message.ts},
                            {"parent", message.parent},
                            {"edited", message.edited}}) {
    if (auto s = put(doc, m, key, std::move(value)); !s) return s;
  }
  // The text object is created even for empty text, so readers always find one; splicing at 0 with
  // nothing deleted inserts the whole text.
  auto text = text_at(doc, m, "text");
  if (!text) return std::unexpected(std::move(text.error()));
  if (!message.text.empty()) {
    if (auto s = doc.splice_text(*text, 0, 0, message.text); !s) return fail("put text");
  }
  // The reactions, mentions and history lists are created even when they stay empty.
  auto reactions = list_at(doc, m, "reactions");
  if (!reactions) return std::unexpected(std::move(reactions.error()));
  for (const auto& reaction : message.reactions) {
    auto r = append_map(doc, *reactions);
    if (!r) return std::unexpected(std::move(r.error()));
    if (auto s = put(doc, *r, "emoji", reaction.emoji); !s) return s;
    if (auto s = put(doc, *r, "user", reaction.user); !s) return s;
  }
  auto mentions = list_at(doc, m, "mentions");
  if (!mentions) return std::unexpected(std::move(mentions.error()));
  for (const auto& mention : message.mentions) {
    auto r = append_map(doc, *mentions);
    if (!r) return std::unexpected(std::move(r.error()));
    if (auto s = put(doc, *r, "user", mention.user); !s) return s;
    // Unsigned offsets are stored as int64, and read_message clamps any negatives back to 0.
    if (auto s = put(doc, *r, "start", static_cast<int64_t>(mention.start)); !s) return s;
    if (auto s = put(doc, *r, "len", static_cast<int64_t>(mention.len)); !s) return s;
    if (auto s = put(doc, *r, "agent", mention.is_agent); !s) return s;
  }
  if (message.reference) {
    // Stored as JSON text from record_text, which read_message parses back with parse_record.
    if (auto s = put(doc, m, "reference", record_text(*message.reference)); !s) return s;
  }
  // Written only when set, since an absent pinned key already reads as false.
  if (message.pinned) {
    if (auto s = put(doc, m, "pinned", true); !s) return s;
  }
  if (message.work) {
    if (auto s = write_agent_work(doc, m, *message.work); !s) return s;
  }
  auto history = list_at(doc, m, "history");
  if (!history) return std::unexpected(std::move(history.error()));
  for (const auto& earlier : message.history) {
    auto r = append_map(doc, *history);
    if (!r) return std::unexpected(std::move(r.error()));
    if (auto s = put(doc, *r, "ts", earlier.ts); !s) return s;
    if (auto s = put(doc, *r, "text", earlier.text); !s) return s;
  }
  // The attachment comes last, and its status is the result of the whole call.
  if (message.attachment) return write_attachment(doc, m, *message.attachment);
  return {};
}

}  // namespace quen::chat
