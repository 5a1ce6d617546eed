// The three recipes built into the agent: bullets into a table, a caption under the first image,
// and headings for a rough draft. Each reads the document as the run found it and applies
// ordinary word-processor actions through the reported path, one at a time.
#include <set>

#include "quen/agent/document/recipe_plans.h"
#include "quen/agent/run/recipes.h"
#include "quen/wp/apply.h"

namespace quen::agent {
namespace {

using Action = wp::WordProcessorAction;

// Returns an empty string both when the attribute is missing and when it holds a non-string, so
// callers cannot tell those cases apart.
std::string attr_text(const qdoc::Block& block, const char* name) {
  auto it = block.attrs.find(name);
  if (it == block.attrs.end()) return {};
  if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
  return {};
}

// Only an int64 value counts; a missing or differently typed attribute gives nullopt.
std::optional<int64_t> attr_int(const qdoc::Block& block, const char* name) {
  auto it = block.attrs.find(name);
  if (it == block.attrs.end()) return std::nullopt;
  if (const auto* value = std::get_if<int64_t>(&it->second)) return *value;
  return std::nullopt;
}

// Collects the table id of every cell, so that tables present before an insert can be told from
// the new one. Cells without a table attribute all count under the empty id.
std::set<std::string> tables_with_cells(const std::vector<qdoc::Block>& blocks) {
  std::set<std::string> tables;
  for (const auto& block : blocks) {
    if (block.kind == qdoc::kCell) tables.insert(attr_text(block, "table"));
  }
  return tables;
}

// The reply when the document no longer takes one of the recipe's edits (someone changed what
// it works on while it worked); the edits before stay.
// An edit that passed its checks and still failed is said as such: the document did not change.
RecipeEnd stopped_by(const AgentSession& session, EditEnd end) {
  // Failed gets its own wording; any other end that is not Applied is reported as the document
  // having changed.
  if (end == EditEnd::Failed) {
    return RecipeEnd{
        fmt::format("{}: I couldn't finish - {}.", session.config().name, wp::kEditFailed)};
  }
  return RecipeEnd{fmt::format("{}: I couldn't finish - the document changed while I was working.",
                               session.config().name)};
}

}  // namespace

Result<RecipeEnd> run_table_recipe(AgentSession& session, DocumentModeState& state,
                                   const std::vector<qdoc::Block>& blocks, size_t instruction) {
  const auto& name = session.config().name;
  auto bullets = find_bullets(blocks, instruction);
  if (bullets.empty()) {
    return RecipeEnd{fmt::format("{}: I looked for bullets above this line and found none.", name)};
  }
  std::vector<std::string> texts;
  std::vector<std::string> bullet_ids;
  for (size_t index : bullets) {
    texts.push_back(blocks[index].text);
    bullet_ids.push_back(blocks[index].id);
  }
  // The grid's row count and cols size the table inserted at the last bullet, and its entries give
  // the text typed into each cell.
  auto grid = table_grid(texts);
  // Taken before the insert, so the new table is the one whose id is missing from this set.
  auto before = tables_with_cells(blocks);

  const std::string& last_bullet = bullet_ids.back();
  {
    auto applied = apply_reported(session, state, last_bullet,
                                  Action::InsertTable{last_bullet, grid.rows.size(), grid.cols});
    if (!applied) return std::unexpected(std::move(applied.error()));
    if (*applied != EditEnd::Applied) return stopped_by(session, *applied);
  }

  // blocks is the reading from before the insert; the new cells exist only in a fresh reading of
  // the primary document.
  auto reading = read_primary(state);
  if (!reading) return std::unexpected(std::move(reading.error()));
  const std::vector<qdoc::Block>& now = (*reading)->view.body;
  std::optional<std::string> table;
  for (const auto& block : now) {
    if (block.kind != qdoc::kCell) continue;
    auto id = attr_text(block, "table");
    // The first cell whose table id was not there before gives the inserted table.
    if (!before.contains(id)) {
      table = id;
      break;
    }
  }
  if (!table) return fail("the inserted table's cells were not found");

  for (const auto& cell : now) {
    if (cell.kind != qdoc::kCell || attr_text(cell, "table") != *table) continue;
    auto row = attr_int(cell, "row");
    auto col = attr_int(cell, "col");
    // A cell without integer row and col values, or with negative ones, is skipped instead of
    // failing the recipe.
    if (!row || !col || *row < 0 || *col < 0) continue;
    auto r = static_cast<size_t>(*row);
    auto c = static_cast<size_t>(*col);
    // Cells outside the grid and empty texts get no splice. For example, in a 2-column grid whose
    // row 1 has one entry, cell (1,1) stays blank.
    if (r >= grid.rows.size() || c >= grid.rows[r].size() || grid.rows[r][c].empty()) continue;
    {
      auto applied =
          apply_reported(session, state, cell.id,
                         Action::SpliceText{wp::Region::Body, cell.id, 0, 0, grid.rows[r][c]});
      if (!applied) return std::unexpected(std::move(applied.error()));
      if (*applied != EditEnd::Applied) return stopped_by(session, *applied);
    }
  }
  {
    // The bullets are removed only after every cell is filled. A stop part way through therefore
    // leaves the source bullets in place beside the partly filled table.
    auto applied = apply_reported(session, state, last_bullet, Action::RemoveBlocks{bullet_ids});
    if (!applied) return std::unexpected(std::move(applied.error()));
    if (*applied != EditEnd::Applied) return stopped_by(session, *applied);
  }
  return RecipeEnd{};
}

Result<RecipeEnd> run_caption_recipe(AgentSession& session, DocumentModeState& state,
                                     const std::vector<qdoc::Block>& blocks) {
  auto image = first_image(blocks);
  if (!image) {
    return RecipeEnd{
        fmt::format("{}: there is no image in this document to caption.", session.config().name)};
  }
  // The image block's id is both the block the edit is reported against and the anchor for the
  // "Figure 1" paragraph.
  const auto& id = blocks[*image].id;
  {
    auto applied = apply_reported(session, state, id, Action::InsertParagraph{id, "Figure 1"});
    if (!applied) return std::unexpected(std::move(applied.error()));
    if (*applied != EditEnd::Applied) return stopped_by(session, *applied);
  }
  return RecipeEnd{};
}

Result<RecipeEnd> run_heading_recipe(AgentSession& session, DocumentModeState& state,
                                     const std::vector<qdoc::Block>& blocks, size_t instruction) {
  auto plan = plan_headings(blocks, instruction);
  // Without a title there is nothing to promote, and the recipe ends with no reply text.
  if (!plan.title) return RecipeEnd{};
  // Each promotion sets one body block to the heading style at the given level: 1 for the title
  // and 2 for each section.
  auto promote = [&](size_t index, int64_t level) -> Result<EditEnd> {
    const auto& id = blocks[index].id;
    return apply_reported(
        session, state, id,
        Action::SetParagraphStyle{wp::Region::Body, {id}, "heading", level, std::nullopt});
  };
  {
    auto applied = promote(*plan.title, 1);
    if (!applied) return std::unexpected(std::move(applied.error()));
    if (*applied != EditEnd::Applied) return stopped_by(session, *applied);
  }
  // Sections are promoted one at a time in plan order, and a stop part way through keeps the
  // headings already set.
  for (size_t index : plan.sections) {
    {
      auto applied = promote(index, 2);
      if (!applied) return std::unexpected(std::move(applied.error()));
      if (*applied != EditEnd::Applied) return stopped_by(session, *applied);
    }
  }
  // Reached only when every heading was applied.
  session.log().info("made the draft a document", {{"sections", plan.sections.size()}});
  return RecipeEnd{};
}

}  // namespace quen::agent
