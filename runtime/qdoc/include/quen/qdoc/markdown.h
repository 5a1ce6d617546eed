#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <automerge/automerge.h>

#include "quen/base/error.h"
#include "quen/qdoc/doc_mut.h"

namespace quen::qdoc {

// A text format the document can be imported from and exported to.
class FormatProvider {
 public:
  virtual ~FormatProvider() = default;
  virtual std::string_view name() const = 0;
  // Adds the text's blocks at the end of the Body.
  virtual Status import(std::string_view text, MutCtx& ctx) const = 0;
  virtual std::string export_text(const automerge::Document& doc, const DocMut& handle) const = 0;
};

// Markdown (GitHub dialect). Import: headings ("heading", attr "level"), paragraphs, list items
// ("list_item", "level" = nesting depth from 0, "ordered"), block quotes ("quote"), code blocks
// ("code", attr "lang" when given), tables as "cell" blocks ("table", "row", "col"), images as
// "image" blocks ("src", "alt", and "blob" when the source is a data URL), thematic breaks as
// a "paragraph" with "page_break_before"; bold, italic, code, strikethrough and links as the
// marks "bold", "italic", "code", "strike", "link".
// An import that needs more operations than one change may hold commits in parts
// (`markdown::ImportOptions`).
// Export: the Body as Markdown with the same constructs, for people to read.
class MarkdownCodec final : public FormatProvider {
 public:
  std::string_view name() const override { return "markdown"; }
  Status import(std::string_view text, MutCtx& ctx) const override;
  std::string export_text(const automerge::Document& doc, const DocMut& handle) const override;
};

namespace markdown {

struct ImportOptions {
  // The most operations one change may hold. An import that needs more commits the open
  // transaction (stamped with the time) whenever its next write would pass this, and leaves the
  // rest pending as usual; the document it makes is the same.
  std::size_t max_ops_per_change = automerge::kMaxOpsPerChange;
};

// Imports after `after` (none: at the end of the Body) and returns the new blocks' ids.
Result<std::vector<std::string>> import_after(MutCtx& ctx, std::optional<std::string_view> after,
                                              std::string_view text,
                                              const ImportOptions& options = {});
std::string export_document(const automerge::Document& doc, const DocMut& handle);
// One block's text with its marks as inline Markdown.
std::string render_inline(const Block& block);

}  // namespace markdown
}  // namespace quen::qdoc
