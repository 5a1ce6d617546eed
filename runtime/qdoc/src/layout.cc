#include "layout.h"

#include <limits>

namespace quen::qdoc::layout {

using automerge::ObjId;
using automerge::ObjType;
using automerge::ScalarValue;

std::string_view region_key(Region region) {
  switch (region) {
    case Region::Body:
      return kBody;
    case Region::Header:
      return kHeader;
    case Region::Footer:
      return kFooter;
  }
  return kBody;
}

std::optional<Region> region_from_name(std::string_view name) {
  if (name == "Body") return Region::Body;
  if (name == "Header") return Region::Header;
  if (name == "Footer") return Region::Footer;
  return std::nullopt;
}

automerge::Prop key(std::string_view k) { return automerge::Prop(std::string(k)); }

const BlockProps& block_props() {
  static const BlockProps props;
  return props;
}

std::optional<ObjId> child(const automerge::Document& doc, const ObjId& obj, std::string_view k,
                           ObjType type) {
  return child(doc, obj, PropKey(k), type);
}

std::optional<ObjId> child(const automerge::Document& doc, const ObjId& obj, const PropKey& k,
                           ObjType type) {
  auto value = doc.get(obj, k.prop);
  if (!value || !value->is_object || value->obj_type != type) return std::nullopt;
  return value->obj_id;
}

Result<ObjId> ensure_map(automerge::Document& doc, const ObjId& obj, std::string_view k) {
  if (auto existing = child(doc, obj, k, ObjType::Map)) return *existing;
  auto created = doc.put_object(obj, key(k), ObjType::Map);
  if (!created) return std::unexpected(error_of(created.error()));
  return *created;
}

std::optional<ScalarValue> scalar(const automerge::Document& doc, const ObjId& obj,
                                  const automerge::Prop& p) {
  auto value = doc.get(obj, p);
  if (!value || value->is_object) return std::nullopt;
  return value->scalar;
}

std::optional<std::string> string_at(const automerge::Document& doc, const ObjId& obj,
                                     std::string_view k) {
  return string_at(doc, obj, PropKey(k));
}

std::optional<std::string> string_at(const automerge::Document& doc, const ObjId& obj,
                                     const PropKey& k) {
  auto value = doc.get(obj, k.prop);
  if (!value) return std::nullopt;
  // Peers written in JavaScript store strings as text objects unless told otherwise.
  if (value->is_object) {
    if (value->obj_type == ObjType::Text) return doc.text(value->obj_id);
    return std::nullopt;
  }
  if (auto s = value->scalar.get_if<std::string>()) return *s;
  return std::nullopt;
}

std::optional<std::int64_t> int_at(const automerge::Document& doc, const ObjId& obj,
                                   std::string_view k) {
  auto value = scalar(doc, obj, key(k));
  if (!value) return std::nullopt;
  auto converted = from_scalar(*value);
  if (!converted) return std::nullopt;
  if (auto i = std::get_if<std::int64_t>(&*converted)) return *i;
  return std::nullopt;
}

std::optional<bool> bool_at(const automerge::Document& doc, const ObjId& obj, std::string_view k) {
  auto value = scalar(doc, obj, key(k));
  if (!value) return std::nullopt;
  if (auto b = value->get_if<bool>()) return *b;
  return std::nullopt;
}

std::optional<std::string> bytes_at(const automerge::Document& doc, const ObjId& obj,
                                    std::string_view k) {
  return bytes_at(doc, obj, PropKey(k));
}

std::optional<std::string> bytes_at(const automerge::Document& doc, const ObjId& obj,
                                    const PropKey& k) {
  auto value = scalar(doc, obj, k.prop);
  if (!value) return std::nullopt;
  if (auto b = value->get_if<automerge::Bytes>()) return std::string(b->begin(), b->end());
  return std::nullopt;
}

ScalarValue to_scalar(const AttrValue& value) {
  return std::visit([](const auto& v) { return ScalarValue(v); }, value);
}

std::optional<AttrValue> from_scalar(const ScalarValue& value) {
  if (auto b = value.get_if<bool>()) return AttrValue(*b);
  if (auto i = value.get_if<std::int64_t>()) return AttrValue(*i);
  if (auto u = value.get_if<std::uint64_t>()) {
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return AttrValue(static_cast<std::int64_t>(*u));
    return std::nullopt;
  }
  if (auto c = value.get_if<automerge::Counter>()) return AttrValue(c->value);
  if (auto d = value.get_if<double>()) return AttrValue(*d);
  if (auto s = value.get_if<std::string>()) return AttrValue(*s);
  return std::nullopt;
}

std::vector<std::string> keys_of_type(const automerge::Document& doc, const ObjId& obj,
                                      ObjType type) {
  std::vector<std::string> out;
  for (auto& k : doc.keys(obj)) {
    auto value = doc.get(obj, automerge::Prop(k));
    if (value && value->is_object && value->obj_type == type) out.push_back(std::move(k));
  }
  return out;
}

Error error_of(const automerge::Error& e) { return Error(e.message); }

Status status_of(const automerge::Status& s) {
  if (!s) return std::unexpected(error_of(s.error()));
  return {};
}

}  // namespace quen::qdoc::layout
