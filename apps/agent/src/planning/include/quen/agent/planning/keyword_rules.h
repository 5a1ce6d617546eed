#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quen::agent {

// Rules the keyword planner applies before it counts words, so that a recipe or the history
// listing answers only the requests made for it and never ties with ordinary operations.

// The recipe a clause asks for, by key ("table", "caption", "heading"), or none. A recipe's
// label shares common words ("add", "turn", "table") with ordinary operations, so a recipe is
// chosen by its rule alone: the table recipe needs a table and a list of bullets to make it from,
// the caption recipe a caption, the heading recipe headings (or structure) for a draft or its
// sections.
std::optional<std::string_view> recipe_asked_for(std::span<const std::string> words);

// Whether a clause asks about the document's history (revision, version, history, undo...).
// The history lists every earlier change under the instruction that made it, so without this a
// request repeated later would pick the revision named after it instead of doing it again.
bool asks_about_history(std::span<const std::string> words);

// Whether a clause points at where the person is writing ("this paragraph", "here"): among
// operations that match equally, those of the editing view (the document resource, whose
// paragraph commands act on the paragraph above the instruction) are meant.
bool points_at_the_caret(std::span<const std::string> words);
inline constexpr std::string_view kEditingViewKind = "word_processor.document";

// The resource kinds that make up a history listing.
bool is_history_kind(std::string_view resource_kind);

}  // namespace quen::agent
