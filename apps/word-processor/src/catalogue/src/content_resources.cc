// Images, tables and sections of the Body.
#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "builders.h"
#include "presets.h"
#include "quen/base/unicode.h"
#include "quen/wp/short_label.h"

namespace quen::wp::detail {
namespace {

using Action = WordProcessorAction;

// An integer attribute, or none when it is missing or of another kind.
std::optional<int64_t> int_attr(const qdoc::Block& block, const char* key) {
  auto found = block.attrs.find(key);
  if (found == block.attrs.end()) return std::nullopt;
  const int64_t* value = std::get_if<int64_t>(&found->second);
  return value ? std::optional<int64_t>(*value) : std::nullopt;
}

int64_t crop_inset(const qdoc::Block& block, const char* key) {
  return std::clamp<int64_t>(int_attr(block, key).value_or(0), 0, 9'500);
}

// A cell coordinate: 0 when missing, negative or not an integer.
uint64_t cell_coordinate(const qdoc::Block& block, const char* key) {
  const int64_t value = int_attr(block, key).value_or(0);
  return value > 0 ? static_cast<uint64_t>(value) : 0;
}

actions::Resource image_resource(const qdoc::Block& block) {
  const int64_t left = crop_inset(block, "crop_left");
  const int64_t top = crop_inset(block, "crop_top");
  const int64_t right = crop_inset(block, "crop_right");
  const int64_t bottom = crop_inset(block, "crop_bottom");
  actions::Resource image(fmt::format("word-processor.image:{}", block.id), "word_processor.image",
                          "Image");
  image.with_action(record_edit("delete", "Delete image", Action::RemoveBlocks{{block.id}}));
  if (left + right < 8'501 && top + bottom < 8'501) {
    image.with_action(record_edit(
        "crop-inset", "Crop image by 5%",
        Action::SetImageCrop{block.id, left + 250, top + 250, right + 250, bottom + 250}));
  }
  if (left != 0 || top != 0 || right != 0 || bottom != 0) {
    image.with_action(
        record_edit("reset-crop", "Reset crop", Action::SetImageCrop{block.id, 0, 0, 0, 0}));
  }
  struct Placement {
    const char* name;
    const char* label;
    const char* anchor;
    const char* wrap;
  };
  const Placement placements[] = {
      {"free-position", "Place freely on page", "page", "none"},
      {"flow-left", "Wrap text on right", "paragraph", "left"},
      {"flow-right", "Wrap text on left", "paragraph", "right"},
  };
  for (const Placement& placement : placements) {
    image.with_action(record_edit(
        placement.name, placement.label,
        Action::SetImagePlacement{block.id, placement.anchor, placement.wrap, 0, 0, 0}));
  }
  return image;
}

struct Table {
  std::string id;
  std::vector<const qdoc::Block*> cells;
};

// Tables in the order their first cell occurs; cells in document order.
std::vector<Table> tables_of(const std::vector<qdoc::Block>& body) {
  std::vector<Table> tables;
  std::map<std::string, size_t, std::less<>> index;
  for (const qdoc::Block& block : body) {
    if (block.kind != qdoc::kCell) continue;
    auto attr = block.attrs.find("table");
    if (attr == block.attrs.end()) continue;
    const std::string* table = std::get_if<std::string>(&attr->second);
    if (table == nullptr) continue;
    auto [at, added] = index.emplace(*table, tables.size());
    if (added) tables.push_back(Table{*table, {}});
    tables[at->second].cells.push_back(&block);
  }
  return tables;
}

actions::Resource table_resource(const Table& table) {
  uint64_t rows = 0;
  uint64_t cols = 0;
  for (const qdoc::Block* cell : table.cells) {
    rows = std::max(rows, cell_coordinate(*cell, "row") + 1);
    cols = std::max(cols, cell_coordinate(*cell, "col") + 1);
  }
  actions::Resource resource(fmt::format("word-processor.table:{}", table.id),
                             "word_processor.table", "Table");
  resource.with_action(record_edit("append-row", "Add row",
                                   Action::EditTable{table.id, TableEdit::InsertRow{rows}}));
  resource.with_action(record_edit("append-column", "Add column",
                                   Action::EditTable{table.id, TableEdit::InsertColumn{cols}}));
  resource.with_action(
      record_edit("delete", "Delete table", Action::EditTable{table.id, TableEdit::Delete{}}));
  for (const qdoc::Block* cell : table.cells) {
    const uint64_t row = cell_coordinate(*cell, "row");
    const uint64_t col = cell_coordinate(*cell, "col");
    actions::Resource child(fmt::format("word-processor.cell:{}", cell->id),
                            "word_processor.table-cell",
                            fmt::format("Cell {}, {}", row + 1, col + 1));
    child.with_action(record_edit("delete-row", "Delete row",
                                  Action::EditTable{table.id, TableEdit::DeleteRow{row}}));
    child.with_action(record_edit("delete-column", "Delete column",
                                  Action::EditTable{table.id, TableEdit::DeleteColumn{col}}));
    child.with_action(window_command(
        "go-to", "Go to cell",
        WordProcessorOperation::NavigateTo{cell->id, 0, unicode::scalar_count(cell->text)}));
    resource.with_child(std::move(child));
  }
  return resource;
}

actions::Resource section_resource(const qdoc::Block& heading) {
  actions::Resource section(fmt::format("word-processor.section:{}", heading.id),
                            "word_processor.section", short_label(heading.text, "Heading"));
  struct Alignment {
    const char* name;
    const char* label;
    const char* value;
  };
  const Alignment alignments[] = {{"align-left", "Align left", "left"},
                                  {"align-center", "Align centre", "center"},
                                  {"align-right", "Align right", "right"}};
  for (const Alignment& align : alignments) {
    section.with_action(record_edit(
        align.name, align.label,
        Action::SetBlockAttr{Region::Body, {heading.id}, "align", AttrValue::Str(align.value)}));
  }
  return section;
}

}  // namespace

void add_content_resources(actions::Resource& document, const qdoc::View& doc) {
  for (const qdoc::Block& block : doc.body) {
    if (block.kind == qdoc::kImage) document.with_child(image_resource(block));
  }
  for (const Table& table : tables_of(doc.body)) document.with_child(table_resource(table));
  for (const qdoc::Block& block : doc.body) {
    if (block.kind == qdoc::kHeading) document.with_child(section_resource(block));
  }
}

}  // namespace quen::wp::detail
