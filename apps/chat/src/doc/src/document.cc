/*
 * Typed readers and writers over a Document, addressed by an object id plus a string key. Readers
 * give an empty optional when the key is absent or holds a value of another kind. The
 * string_or_empty, int_or_zero and flag forms turn that empty result into "", 0 or false. The *_at
 * writers reuse a nested map, list or text of the same type, or create one. The put_*_if_different
 * writers compare through the defaulting readers before writing, and failures come back as Result
 * or Status values built by fail.
 */
#include "quen/chat/document.h"

#include <limits>

namespace quen::chat {
namespace {

// Yields the id only for an object of exactly the asked type, so a scalar, or a list where a map
// is wanted, reads as absent.
std::optional<ObjId> object_of(const Document& doc, const ObjId& obj, std::string_view key,
                               automerge::ObjType type) {
  auto value = doc.get(obj, std::string(key));
  if (!value || !value->is_object || value->obj_type != type) return std::nullopt;
  return value->obj_id;
}

std::optional<automerge::ScalarValue> scalar_of(const Document& doc, const ObjId& obj,
                                                std::string_view key) {
  auto value = doc.get(obj, std::string(key));
  if (!value || value->is_object) return std::nullopt;
  return std::move(value->scalar);
}

// When the key holds a scalar or an object of another type, put_object replaces it with a new
// empty object; `what` becomes the error text if that put fails.
Result<ObjId> object_at(Document& doc, const ObjId& obj, std::string_view key,
                        automerge::ObjType type, const char* what) {
  if (auto existing = object_of(doc, obj, key, type)) return *existing;
  auto created = doc.put_object(obj, std::string(key), type);
  if (!created) return fail("{}", what);
  return *created;
}

}  // namespace

// Only a stored boolean true at root kSeeded counts; an absent key or a value of another type
// gives false.
bool is_chat_document(const Document& doc) {
  return get_bool(doc, ObjId::root(), keys::kSeeded).value_or(false);
}

std::optional<ObjId> get_map(const Document& doc, const ObjId& obj, std::string_view key) {
  return object_of(doc, obj, key, automerge::ObjType::Map);
}
std::optional<ObjId> get_list(const Document& doc, const ObjId& obj, std::string_view key) {
  return object_of(doc, obj, key, automerge::ObjType::List);
}
std::optional<ObjId> get_text(const Document& doc, const ObjId& obj, std::string_view key) {
  return object_of(doc, obj, key, automerge::ObjType::Text);
}

std::optional<std::string> get_string(const Document& doc, const ObjId& obj, std::string_view key) {
  auto scalar = scalar_of(doc, obj, key);
  if (!scalar) return std::nullopt;
  // No conversion is done, so an integer stored under the key reads as absent.
  if (const auto* text = scalar->get_if<std::string>()) return *text;
  return std::nullopt;
}

// Integers written by other peers may be stored signed or unsigned; both read as integers.
std::optional<int64_t> get_int(const Document& doc, const ObjId& obj, std::string_view key) {
  auto scalar = scalar_of(doc, obj, key);
  if (!scalar) return std::nullopt;
  if (const auto* number = scalar->get_if<int64_t>()) return *number;
  // Unsigned values above the int64 maximum, such as 2^63, read as absent rather than wrapping to
  // a negative number.
  if (const auto* number = scalar->get_if<uint64_t>();
      number && *number <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return static_cast<int64_t>(*number);
  }
  return std::nullopt;
}

std::optional<bool> get_bool(const Document& doc, const ObjId& obj, std::string_view key) {
  auto scalar = scalar_of(doc, obj, key);
  if (!scalar) return std::nullopt;
  if (const auto* value = scalar->get_if<bool>()) return *value;
  return std::nullopt;
}

std::string string_or_empty(const Document& doc, const ObjId& obj, std::string_view key) {
  return get_string(doc, obj, key).value_or("");
}
int64_t int_or_zero(const Document& doc, const ObjId& obj, std::string_view key) {
  return get_int(doc, obj, key).value_or(0);
}
bool flag(const Document& doc, const ObjId& obj, std::string_view key) {
  return get_bool(doc, obj, key).value_or(false);
}

Result<ObjId> map_at(Document& doc, const ObjId& obj, std::string_view key) {
  return object_at(doc, obj, key, automerge::ObjType::Map, "put map");
}
Result<ObjId> list_at(Document& doc, const ObjId& obj, std::string_view key) {
  return object_at(doc, obj, key, automerge::ObjType::List, "put list");
}
Result<ObjId> text_at(Document& doc, const ObjId& obj, std::string_view key) {
  return object_at(doc, obj, key, automerge::ObjType::Text, "put text");
}

Status put(Document& doc, const ObjId& obj, std::string_view key, automerge::ScalarValue value) {
  if (auto written = doc.put(obj, std::string(key), std::move(value)); !written) {
    return fail("put {}", key);
  }
  return {};
}

Status put_string_if_different(Document& doc, const ObjId& obj, std::string_view key,
                               std::string_view value) {
  // Because an absent key reads as "", writing "" to an absent key is skipped and the key stays
  // absent; the bool and int forms behave the same way for false and 0.
  if (string_or_empty(doc, obj, key) == value) return {};
  return put(doc, obj, key, value);
}
Status put_bool_if_different(Document& doc, const ObjId& obj, std::string_view key, bool value) {
  if (flag(doc, obj, key) == value) return {};
  return put(doc, obj, key, value);
}
Status put_int_if_different(Document& doc, const ObjId& obj, std::string_view key, int64_t value) {
  if (int_or_zero(doc, obj, key) == value) return {};
  return put(doc, obj, key, value);
}

Status erase_key(Document& doc, const ObjId& obj, std::string_view key) {
  // Erasing an absent key counts as success; any present value, scalar or object, is erased.
  if (!doc.get(obj, std::string(key))) return {};
  if (auto erased = doc.erase(obj, std::string(key)); !erased) return fail("delete {}", key);
  return {};
}

}  // namespace quen::chat
