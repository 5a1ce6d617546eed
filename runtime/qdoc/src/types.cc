#include "quen/qdoc/types.h"

namespace quen::qdoc {

std::string_view region_name(Region region) {
  switch (region) {
    case Region::Body:
      return "Body";
    case Region::Header:
      return "Header";
    case Region::Footer:
      return "Footer";
  }
  return "Body";
}

bool is_builtin_style(std::string_view name) {
  for (auto builtin : kBuiltinStyles)
    if (builtin == name) return true;
  return false;
}

std::string_view change_kind_name(ChangeKind kind) {
  return kind == ChangeKind::Insertion ? "insertion" : "deletion";
}

const std::vector<Block>& View::region(Region r) const {
  switch (r) {
    case Region::Body:
      return body;
    case Region::Header:
      return header;
    case Region::Footer:
      return footer;
  }
  return body;
}

View View::without_body() const {
  // A member added to View must be copied here too: this stops the build until it is (View
  // holds nine vectors and the map).
  static_assert(sizeof(View) == 9 * sizeof(std::vector<Block>) + sizeof(View::meta));
  View view;
  view.header = header;
  view.footer = footer;
  view.comments = comments;
  view.changes = changes;
  view.notes = notes;
  view.bookmarks = bookmarks;
  view.fields = fields;
  view.styles = styles;
  view.meta = meta;
  return view;
}

const Block* View::find(Region r, std::string_view id) const {
  for (const auto& block : region(r))
    if (block.id == id) return &block;
  return nullptr;
}

}  // namespace quen::qdoc
