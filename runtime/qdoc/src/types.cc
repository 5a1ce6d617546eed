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

const Block* View::find(Region r, std::string_view id) const {
  for (const auto& block : region(r))
    if (block.id == id) return &block;
  return nullptr;
}

}  // namespace quen::qdoc
