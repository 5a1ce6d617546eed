#pragma once

// How the binders read an invocation's arguments: texts are trimmed, lists are split at commas,
// switches decide whether a field is kept, set or cleared.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quen/actions/args.h"
#include "quen/photos/photos_action.h"

namespace quen::photos::catalogue {

// The trimmed text; none when absent or empty after trimming.
std::optional<std::string> optional_text(const actions::ActionArgs& args, std::string_view name);
// The trimmed text, empty when absent.
std::string text_or_empty(const actions::ActionArgs& args, std::string_view name);
// The text split at commas, each part trimmed, empty parts dropped.
std::vector<std::string> label_list(const actions::ActionArgs& args, std::string_view name);
// The texts of the array "photo_ids".
std::vector<std::string> photo_id_list(const actions::ActionArgs& args);
// "apply_{field}" false or absent keeps the field; otherwise its text sets it, or clears it.
FieldChange field_change(const actions::ActionArgs& args, std::string_view field);
// "apply_{field}" false or absent keeps the labels; otherwise "{field}_mode" says what to do with
// the list: "clear", "add", "remove", anything else sets it.
LabelChange label_change(const actions::ActionArgs& args, std::string_view field);
// "x,y,w,h": exactly four finite numbers; none otherwise.
std::optional<Rect01> region_argument(const actions::ActionArgs& args);

}  // namespace quen::photos::catalogue
