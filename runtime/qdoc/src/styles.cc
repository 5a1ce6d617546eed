#include "styles.h"

#include "layout.h"

namespace quen::qdoc::styles {

using automerge::ObjId;
using automerge::ObjType;

namespace {

struct Builtin {
  std::string_view id;
  Attrs props;
};

std::vector<Builtin> builtins() {
  return {
      {"body", {{"name", "Body"}, {"font", "serif"}, {"size", 11.0}}},
      {"heading1", {{"name", "Heading 1"}, {"font", "sans"}, {"size", 20.0}, {"bold", true}}},
      {"heading2", {{"name", "Heading 2"}, {"font", "sans"}, {"size", 16.0}, {"bold", true}}},
      {"heading3", {{"name", "Heading 3"}, {"font", "sans"}, {"size", 13.0}, {"bold", true}}},
      {"list", {{"name", "List"}, {"font", "serif"}, {"size", 11.0}, {"indent", 18.0}}},
      {"quote",
       {{"name", "Quote"}, {"font", "serif"}, {"size", 11.0}, {"italic", true}, {"indent", 36.0}}},
  };
}

Status put_props(automerge::Document& doc, const ObjId& style, const Attrs& props) {
  for (const auto& [key, value] : props) {
    if (key == kDeleted) continue;  // deletion goes through tombstone() only
    auto st = doc.put(style, automerge::Prop(key), layout::to_scalar(value));
    if (!st) return layout::status_of(st);
  }
  return {};
}

}  // namespace

Status write_builtins(automerge::Document& doc) {
  auto styles = layout::ensure_map(doc, ObjId::root(), layout::kStyles);
  if (!styles) return std::unexpected(styles.error());
  for (const auto& builtin : builtins()) {
    auto style = layout::ensure_map(doc, *styles, builtin.id);
    if (!style) return std::unexpected(style.error());
    if (auto st = put_props(doc, *style, builtin.props); !st) return st;
  }
  return {};
}

std::vector<Style> read_live(const automerge::Document& doc) {
  std::vector<Style> out;
  auto styles = layout::child(doc, ObjId::root(), layout::kStyles, ObjType::Map);
  if (!styles) return out;
  for (const auto& id : layout::keys_of_type(doc, *styles, ObjType::Map)) {
    auto map = *layout::child(doc, *styles, id, ObjType::Map);
    if (layout::bool_at(doc, map, kDeleted).value_or(false)) continue;
    Style style;
    style.id = id;
    for (const auto& key : doc.keys(map)) {
      if (key == kDeleted) continue;
      auto value = layout::scalar(doc, map, automerge::Prop(key));
      if (!value) continue;
      if (auto converted = layout::from_scalar(*value)) style.props.emplace(key, *converted);
    }
    out.push_back(std::move(style));
  }
  return out;  // keys() is sorted, so styles are in byte order of their names
}

bool is_deleted(const automerge::Document& doc, std::string_view id) {
  auto styles = layout::child(doc, ObjId::root(), layout::kStyles, ObjType::Map);
  if (!styles) return false;
  auto map = layout::child(doc, *styles, id, ObjType::Map);
  return map && layout::bool_at(doc, *map, kDeleted).value_or(false);
}

Status set(automerge::Document& doc, std::string_view id, const Attrs& props) {
  if (is_deleted(doc, id)) return fail("style {} was deleted", id);
  auto styles = layout::ensure_map(doc, ObjId::root(), layout::kStyles);
  if (!styles) return std::unexpected(styles.error());
  auto style = layout::ensure_map(doc, *styles, id);
  if (!style) return std::unexpected(style.error());
  return put_props(doc, *style, props);
}

Status tombstone(automerge::Document& doc, std::string_view id) {
  if (is_builtin_style(id)) return fail("style {} is built in and cannot be deleted", id);
  auto styles = layout::child(doc, ObjId::root(), layout::kStyles, ObjType::Map);
  if (!styles) return fail("no style {}", id);
  auto style = layout::child(doc, *styles, id, ObjType::Map);
  if (!style) return fail("no style {}", id);
  return layout::status_of(doc.put(*style, layout::key(kDeleted), true));
}

}  // namespace quen::qdoc::styles
