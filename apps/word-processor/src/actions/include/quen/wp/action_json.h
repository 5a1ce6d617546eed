#pragma once

#include <string>
#include <string_view>

#include "quen/base/error.h"
#include "quen/base/json.h"
#include "quen/wp/companions.h"
#include "quen/wp/region.h"
#include "quen/wp/values.h"
#include "quen/wp/word_processor_action.h"
#include "quen/wp/word_processor_operation.h"

// The JSON form of word-processor records. Writers emit fields in declaration order, optionals
// as null, lists always, non-finite floats as null. Readers take the object or the array form
// and fail with the reader's messages ("missing field `region`", "duplicate field `at`",
// "invalid length 1, expected struct variant WordProcessorAction::InsertParagraph with 2
// elements", "unknown variant `X`, expected one of `SpliceText`, ...").
namespace quen::wp {

Json to_json(Region value);
Json to_json(const MarkValue& value);
Json to_json(const AttrValue& value);
Json to_json(const Span& value);
Json to_json(const MarkSpan& value);
Json to_json(const ClipBlock& value);
Json to_json(const TocTarget& value);
Json to_json(const TableEdit& value);
Json to_json(const WordProcessorAction& value);
Json to_json(const WordProcessorOperation& value);

// Compact JSON text.
std::string write_json(const WordProcessorAction& value);
std::string write_json(const WordProcessorOperation& value);

Result<Region> read_region(const Json& value);
Result<MarkValue> read_mark_value(const Json& value);
Result<AttrValue> read_attr_value(const Json& value);
Result<Span> read_span(const Json& value);
Result<MarkSpan> read_mark_span(const Json& value);
Result<ClipBlock> read_clip_block(const Json& value);
Result<TocTarget> read_toc_target(const Json& value);
Result<TableEdit> read_table_edit(const Json& value);
// `value` should come from actions::record::parse, which keeps duplicated members visible.
Result<WordProcessorAction> read_action(const Json& value);
Result<WordProcessorOperation> read_operation(const Json& value);

// Parse JSON text and read it; the error's message is the reader's text alone.
Result<WordProcessorAction> parse_action(std::string_view text);
Result<WordProcessorOperation> parse_operation(std::string_view text);

}  // namespace quen::wp
