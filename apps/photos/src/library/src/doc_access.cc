/*
 * Thin wrappers over the document's get, put, erase and put_object. A missing key, or a value of
 * another kind than asked, reads as an empty optional or is skipped, and write failures are
 * dropped.
 */
#include "doc_access.h"

namespace quen::photos::access {

std::optional<ObjId> child(const Document& doc, const ObjId& obj, std::string_view key,
                           ObjType type) {
  auto value = doc.get(obj, automerge::Prop(std::string(key)));
  // Only an object of exactly `type` is returned; a list where a map is wanted, or any scalar,
  // reads as none.
  if (!value || !value->is_object || value->obj_type != type) return std::nullopt;
  return value->obj_id;
}

std::optional<std::string> string_at(const Document& doc, const ObjId& obj, std::string_view key) {
  auto value = doc.get(obj, automerge::Prop(std::string(key)));
  if (!value || value->is_object) return std::nullopt;
  if (const auto* text = value->scalar.get_if<std::string>()) return *text;
  return std::nullopt;
}

std::optional<bool> bool_at(const Document& doc, const ObjId& obj, std::string_view key) {
  auto value = doc.get(obj, automerge::Prop(std::string(key)));
  if (!value || value->is_object) return std::nullopt;
  if (const auto* flag = value->scalar.get_if<bool>()) return *flag;
  return std::nullopt;
}

std::vector<std::string> strings_of(const Document& doc, const ObjId& list) {
  std::vector<std::string> out;
  for (const auto& item : doc.list_items(list)) {
    if (item.is_object) continue;
    // Objects and non-string scalars are skipped, so a list "a", 1, "b" gives a and b.
    if (const auto* text = item.scalar.get_if<std::string>()) out.push_back(*text);
  }
  return out;
}

std::vector<std::string> true_keys(const Document& doc, const ObjId& map) {
  std::vector<std::string> out;
  for (auto& key : doc.keys(map)) {
    // A key holding false, or anything that is not a boolean, is left out.
    if (bool_at(doc, map, key).value_or(false)) out.push_back(std::move(key));
  }
  return out;
}

void put(Document& doc, const ObjId& obj, std::string_view key, automerge::ScalarValue value) {
  (void)doc.put(obj, automerge::Prop(std::string(key)), std::move(value));
}

void erase(Document& doc, const ObjId& obj, std::string_view key) {
  (void)doc.erase(obj, automerge::Prop(std::string(key)));
}

void erase_if_present(Document& doc, const ObjId& obj, std::string_view key) {
  automerge::Prop prop(std::string{key});
  // Checking first means an erase is recorded only for a key that holds a value.
  if (doc.get(obj, prop)) (void)doc.erase(obj, prop);
}

std::optional<ObjId> ensure(Document& doc, const ObjId& obj, std::string_view key, ObjType type) {
  if (auto existing = child(doc, obj, key, type)) return existing;
  // When the key holds a scalar or an object of another type, a new empty object replaces it and
  // the old value is lost. None when the put fails.
  auto made = doc.put_object(obj, automerge::Prop(std::string(key)), type);
  if (!made) return std::nullopt;
  return *made;
}

}  // namespace quen::photos::access
