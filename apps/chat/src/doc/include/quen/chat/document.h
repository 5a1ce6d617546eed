#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <automerge/automerge.h>

#include "quen/base/error.h"

// Reading and writing the chat document's maps. Reads never fail: an absent key or a value of
// another type reads as none (or as the default: "", 0, false). Writes go into the document's
// open transaction; the replica commits them.
namespace quen::chat {

using automerge::Document;
using automerge::ObjId;

// The root keys of the chat document.
namespace keys {
inline constexpr std::string_view kSeeded = "seeded";
inline constexpr std::string_view kWorkspaces = "workspaces";
inline constexpr std::string_view kUsers = "users";
inline constexpr std::string_view kCategories = "categories";
inline constexpr std::string_view kChannels = "channels";
inline constexpr std::string_view kMessages = "messages";
inline constexpr std::string_view kVoice = "voice";
inline constexpr std::string_view kRead = "read";
inline constexpr std::string_view kDrafts = "drafts";
}  // namespace keys

// A document is a chat document when its root holds "seeded" = true (the boolean).
bool is_chat_document(const Document& doc);

std::optional<ObjId> get_map(const Document& doc, const ObjId& obj, std::string_view key);
std::optional<ObjId> get_list(const Document& doc, const ObjId& obj, std::string_view key);
std::optional<ObjId> get_text(const Document& doc, const ObjId& obj, std::string_view key);
std::optional<std::string> get_string(const Document& doc, const ObjId& obj, std::string_view key);
std::optional<int64_t> get_int(const Document& doc, const ObjId& obj, std::string_view key);
std::optional<bool> get_bool(const Document& doc, const ObjId& obj, std::string_view key);

std::string string_or_empty(const Document& doc, const ObjId& obj, std::string_view key);
int64_t int_or_zero(const Document& doc, const ObjId& obj, std::string_view key);
bool flag(const Document& doc, const ObjId& obj, std::string_view key);

// Get-or-create: an object of the right type under the key is reused, anything else is replaced
// by a new empty one. A write the document refuses is an internal error ("put map", "put list",
// "put text").
Result<ObjId> map_at(Document& doc, const ObjId& obj, std::string_view key);
Result<ObjId> list_at(Document& doc, const ObjId& obj, std::string_view key);
Result<ObjId> text_at(Document& doc, const ObjId& obj, std::string_view key);

// Scalar writes; "put {key}" names a refused one.
Status put(Document& doc, const ObjId& obj, std::string_view key, automerge::ScalarValue value);
// Writes only when the stored value differs; an absent value counts as its default ("", false,
// 0), so writing the default over nothing writes nothing.
Status put_string_if_different(Document& doc, const ObjId& obj, std::string_view key,
                               std::string_view value);
Status put_bool_if_different(Document& doc, const ObjId& obj, std::string_view key, bool value);
Status put_int_if_different(Document& doc, const ObjId& obj, std::string_view key, int64_t value);
// Deletes a key when present.
Status erase_key(Document& doc, const ObjId& obj, std::string_view key);

}  // namespace quen::chat
