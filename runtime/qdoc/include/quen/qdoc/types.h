#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Plain values of the word-processor document model: what `materialize` returns and what the
// mutation calls take. Nothing here refers to the stored CRDT objects.
namespace quen::qdoc {

// The three text flows of a document.
enum class Region { Body, Header, Footer };

// "Body", "Header", "Footer".
std::string_view region_name(Region region);

// A block attribute, a style property or an inline mark value: bool, 64-bit integer, 64-bit
// float or string. Stored with that kind in the document.
using AttrValue = std::variant<bool, std::int64_t, double, std::string>;
using Attrs = std::map<std::string, AttrValue>;

// Well-known block kinds. Any other kind text is kept as it is.
inline constexpr std::string_view kParagraph = "paragraph";
inline constexpr std::string_view kHeading = "heading";
inline constexpr std::string_view kListItem = "list_item";
inline constexpr std::string_view kQuote = "quote";
inline constexpr std::string_view kCode = "code";
inline constexpr std::string_view kImage = "image";
inline constexpr std::string_view kCell = "cell";

// Named styles that every document has and that can never be deleted.
inline constexpr std::array<std::string_view, 6> kBuiltinStyles = {
    "body", "heading1", "heading2", "heading3", "list", "quote"};
bool is_builtin_style(std::string_view name);

// An inline mark over characters [start, end) of one block's text (Unicode scalar values).
// Hyperlinks are marks named "link", comment anchors "comment", authorship "author".
struct InlineMark {
  std::string name;
  AttrValue value;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const InlineMark&, const InlineMark&) = default;
};

// A character range [start, end) inside one block of one region.
struct TextRange {
  Region region = Region::Body;
  std::string block;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// One block as the document shows it. `order` is the block's fractional-index key (raw bytes);
// blocks are listed by that key, ties broken by id.
struct Block {
  std::string id;
  std::string kind;  // "paragraph" when the stored block has none
  std::string text;
  Attrs attrs;
  std::vector<InlineMark> marks;  // ordered by start, then end, then name
  std::string order;
  friend bool operator==(const Block&, const Block&) = default;
};

struct CommentReply {
  std::string id;
  std::string author;
  std::string date;
  std::vector<Block> blocks;
};

// An open (not yet resolved) comment: its body blocks, its replies in order and, when its anchor
// mark is still in the text, the commented range.
struct Comment {
  std::string id;
  std::string author;
  std::string date;
  std::vector<Block> blocks;
  std::vector<CommentReply> replies;
  std::optional<TextRange> anchor;
};

enum class ChangeKind { Insertion, Deletion };
std::string_view change_kind_name(ChangeKind kind);  // "insertion", "deletion"

// A tracked change waiting to be accepted or rejected. The range is where its mark lies now.
struct TrackedChange {
  std::string id;
  ChangeKind kind = ChangeKind::Insertion;
  std::string author;
  std::string date;
  std::optional<TextRange> range;
};

// A footnote: the marker shown in the text ("1", "*", ...) and the note's own blocks.
struct Note {
  std::string id;
  std::string marker;
  std::vector<Block> blocks;
  std::optional<TextRange> anchor;
};

struct Bookmark {
  std::string name;
  std::optional<TextRange> range;
};

// A field placed in text; `kind` is "page-number" for the fields this model creates.
struct Field {
  std::string id;
  std::string kind;
  std::optional<TextRange> range;
};

// A named style that has not been deleted, with its properties ("name", "font", "size", "bold",
// "italic", "color", "align", "space_before", "space_after", "indent", ...).
struct Style {
  std::string id;
  Attrs props;
};

// The whole document as the adapter reads it.
//   Blocks of each region in document order. Comments, notes and tracked changes in the order of
//   their anchors in the document (Body, then Header, then Footer; block order, then start;
//   records without an anchor last, by id). Bookmarks and styles by name in byte order.
struct View {
  std::vector<Block> body;
  std::vector<Block> header;
  std::vector<Block> footer;
  std::vector<Comment> comments;
  std::vector<TrackedChange> changes;
  std::vector<Note> notes;
  std::vector<Bookmark> bookmarks;
  std::vector<Field> fields;
  std::vector<Style> styles;
  std::map<std::string, std::string> meta;

  const std::vector<Block>& region(Region r) const;
  // The block of a region with this id, or null.
  const Block* find(Region r, std::string_view id) const;
  // A copy of everything but the Body, which stays empty: for a reader that takes only a few
  // blocks of a long Body and would pay for copying every one.
  View without_body() const;
};

}  // namespace quen::qdoc
