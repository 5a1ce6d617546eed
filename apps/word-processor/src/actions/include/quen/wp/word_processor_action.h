#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "quen/wp/companions.h"
#include "quen/wp/region.h"
#include "quen/wp/values.h"

namespace quen::wp {

// One edit of the shared word-processor document. Offsets count Unicode scalar values of the
// block's text. The variant order is fixed: it is the variant index and the order in which the
// reader lists the names it expected.
struct WordProcessorAction {
  struct SpliceText {
    Region region = Region::Body;
    std::string block;
    uint64_t at = 0;
    uint64_t del = 0;
    std::string ins;
    friend bool operator==(const SpliceText&, const SpliceText&) = default;
  };
  struct ReplaceSelection {
    Region region = Region::Body;
    std::string start_block;
    uint64_t start = 0;
    std::string end_block;
    uint64_t end = 0;
    std::string ins;
    friend bool operator==(const ReplaceSelection&, const ReplaceSelection&) = default;
  };
  struct SetMark {
    Region region = Region::Body;
    std::vector<Span> spans;
    std::string name;
    std::optional<MarkValue> value;
    std::vector<std::string> also_clear;
    friend bool operator==(const SetMark&, const SetMark&) = default;
  };
  struct SetParagraphStyle {
    Region region = Region::Body;
    std::vector<std::string> blocks;
    std::string kind;
    std::optional<int64_t> level;
    std::optional<bool> ordered;
    friend bool operator==(const SetParagraphStyle&, const SetParagraphStyle&) = default;
  };
  struct ApplyNamedStyle {
    Region region = Region::Body;
    std::vector<std::string> blocks;
    std::string style;
    std::optional<std::string> kind;
    std::optional<int64_t> level;
    std::optional<bool> ordered;
    friend bool operator==(const ApplyNamedStyle&, const ApplyNamedStyle&) = default;
  };
  struct SetBlockAttr {
    Region region = Region::Body;
    std::vector<std::string> blocks;
    std::string key;
    AttrValue value;
    friend bool operator==(const SetBlockAttr&, const SetBlockAttr&) = default;
  };
  struct SetPageMargins {
    double top = 0;
    double right = 0;
    double bottom = 0;
    double left = 0;
    friend bool operator==(const SetPageMargins&, const SetPageMargins&) = default;
  };
  struct SetStyleProperty {
    std::string style;
    std::string key;
    AttrValue value;
    friend bool operator==(const SetStyleProperty&, const SetStyleProperty&) = default;
  };
  struct DeleteStyle {
    std::string style;
    std::vector<std::string> fallback_blocks;
    friend bool operator==(const DeleteStyle&, const DeleteStyle&) = default;
  };
  struct SetImageCrop {
    std::string block;
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
    friend bool operator==(const SetImageCrop&, const SetImageCrop&) = default;
  };
  struct SetImageSize {
    std::string block;
    int64_t width = 0;
    int64_t height = 0;
    friend bool operator==(const SetImageSize&, const SetImageSize&) = default;
  };
  struct SetImagePlacement {
    std::string block;
    std::string anchor;
    std::string wrap;
    int64_t x = 0;
    int64_t y = 0;
    int64_t page = 0;
    friend bool operator==(const SetImagePlacement&, const SetImagePlacement&) = default;
  };
  struct InsertTable {
    std::string after;
    uint64_t rows = 0;
    uint64_t cols = 0;
    friend bool operator==(const InsertTable&, const InsertTable&) = default;
  };
  struct EditTable {
    std::string table;
    TableEdit edit;
    friend bool operator==(const EditTable&, const EditTable&) = default;
  };
  struct InsertImage {
    std::string block;
    uint64_t at = 0;
    std::vector<uint8_t> bytes;
    std::optional<int64_t> width;
    std::optional<int64_t> height;
    friend bool operator==(const InsertImage&, const InsertImage&) = default;
  };
  struct InsertPageBreak {
    Region region = Region::Body;
    std::string block;
    uint64_t at = 0;
    friend bool operator==(const InsertPageBreak&, const InsertPageBreak&) = default;
  };
  struct SplitBlock {
    Region region = Region::Body;
    std::string block;
    uint64_t at = 0;
    std::string kind;
    std::optional<bool> ordered;
    friend bool operator==(const SplitBlock&, const SplitBlock&) = default;
  };
  struct InsertField {
    Region region = Region::Body;
    std::string block;
    uint64_t at = 0;
    std::string field;
    friend bool operator==(const InsertField&, const InsertField&) = default;
  };
  struct GenerateToc {
    std::vector<TocTarget> entries;
    friend bool operator==(const GenerateToc&, const GenerateToc&) = default;
  };
  struct PasteFragment {
    Region region = Region::Body;
    std::string start_block;
    uint64_t start = 0;
    std::string end_block;
    uint64_t end = 0;
    std::vector<ClipBlock> blocks;
    bool adopt_first_style = false;
    friend bool operator==(const PasteFragment&, const PasteFragment&) = default;
  };
  struct InsertParagraph {
    std::string after;
    std::string text;
    friend bool operator==(const InsertParagraph&, const InsertParagraph&) = default;
  };
  struct RemoveBlocks {
    std::vector<std::string> blocks;
    friend bool operator==(const RemoveBlocks&, const RemoveBlocks&) = default;
  };
  struct ReplaceBody {
    std::string markdown;
    friend bool operator==(const ReplaceBody&, const ReplaceBody&) = default;
  };
  struct AcceptChanges {
    std::optional<std::string> id;  // none accepts every change
    friend bool operator==(const AcceptChanges&, const AcceptChanges&) = default;
  };
  struct RejectChanges {
    std::optional<std::string> id;  // none rejects every change
    friend bool operator==(const RejectChanges&, const RejectChanges&) = default;
  };
  struct ResolveComment {
    std::string id;
    friend bool operator==(const ResolveComment&, const ResolveComment&) = default;
  };
  struct AddComment {
    std::string block;
    uint64_t start = 0;
    uint64_t end = 0;
    std::string author;
    std::string date;
    std::string text;
    friend bool operator==(const AddComment&, const AddComment&) = default;
  };
  struct ReplyToComment {
    std::string comment;
    std::string author;
    std::string date;
    std::string text;
    friend bool operator==(const ReplyToComment&, const ReplyToComment&) = default;
  };

  using Variant =
      std::variant<SpliceText, ReplaceSelection, SetMark, SetParagraphStyle, ApplyNamedStyle,
                   SetBlockAttr, SetPageMargins, SetStyleProperty, DeleteStyle, SetImageCrop,
                   SetImageSize, SetImagePlacement, InsertTable, EditTable, InsertImage,
                   InsertPageBreak, SplitBlock, InsertField, GenerateToc, PasteFragment,
                   InsertParagraph, RemoveBlocks, ReplaceBody, AcceptChanges, RejectChanges,
                   ResolveComment, AddComment, ReplyToComment>;

  Variant value;

  WordProcessorAction() = default;
  template <typename V>
  requires std::is_constructible_v<Variant, V&&> &&
      (!std::is_same_v<std::remove_cvref_t<V>, WordProcessorAction>)WordProcessorAction(V&& v)
      : value(std::forward<V>(v)) {}

  size_t index() const { return value.index(); }
  // "SpliceText", "ReplaceSelection", ...
  std::string_view variant_name() const;
  // Variant name and fields: SpliceText { region: Body, block: "b1", at: 0, del: 3, ins: "x" }.
  std::string debug() const;

  template <typename V>
  const V* get_if() const {
    return std::get_if<V>(&value);
  }

  friend bool operator==(const WordProcessorAction&, const WordProcessorAction&) = default;
};

// The 28 variant names in table order.
extern const std::string_view kWordProcessorActionNames[28];

}  // namespace quen::wp
