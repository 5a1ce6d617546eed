#pragma once

// Internal: compact JSON text of records written straight into a string. The catalogue encodes
// thousands of fixed records for a large document; building a JSON tree for each only to print
// it was most of that cost. The text is the same as printing to_json(...) with to_json_text:
// whatever this writer does not print byte for byte the same way itself (floats, and strings
// with anything but printable ASCII) goes through the JSON library.

#include <string>

#include "quen/wp/word_processor_action.h"
#include "quen/wp/word_processor_operation.h"

namespace quen::wp::detail {

void append_json(std::string& out, const WordProcessorAction& value);
void append_json(std::string& out, const WordProcessorOperation& value);

}  // namespace quen::wp::detail
