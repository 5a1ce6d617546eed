/*
 * Reads an invocation's arguments into the values the photo changes take. Texts are trimmed, and a
 * blank text counts as absent. Comma lists are split, trimmed and stripped of empty parts, and an
 * apply_ switch chooses between keeping, setting and clearing a field. A region must be exactly
 * four finite numbers.
 */
#include "arguments.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "quen/base/unicode.h"

namespace quen::photos::catalogue {
namespace {

// Gives one more part than there are commas, empty ones included: "a,,b" gives "a", "", "b", and
// "" gives a single empty part.
std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

std::optional<double> finite_number(std::string_view text) {
  text = unicode::trim(text);
  // from_chars refuses a leading plus, so one is dropped; "++1" still fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text such as "1.5x" fails, and so does a text left empty.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  // from_chars also reads "inf" and "nan", which are refused here.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> optional_text(const actions::ActionArgs& args, std::string_view name) {
  auto text = args.text(name);
  if (!text) return std::nullopt;
  const std::string_view trimmed = unicode::trim(*text);
  // A text of only spaces is treated exactly like a missing argument.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string text_or_empty(const actions::ActionArgs& args, std::string_view name) {
  return optional_text(args, name).value_or("");
}

std::vector<std::string> label_list(const actions::ActionArgs& args, std::string_view name) {
  std::vector<std::string> labels;
  auto text = args.text(name);
  if (!text) return labels;
  for (std::string_view part : split_commas(*text)) {
    part = unicode::trim(part);
    if (!part.empty()) labels.emplace_back(part);
  }
  return labels;
}

std::vector<std::string> photo_id_list(const actions::ActionArgs& args) {
  std::vector<std::string> ids;
  auto values = args.array("photo_ids");
  if (!values) return ids;
  for (const Json& value : *values) {
    // Entries that are not strings are skipped without notice.
    if (value.is_string()) ids.push_back(value.get<std::string>());
  }
  return ids;
}

FieldChange field_change(const actions::ActionArgs& args, std::string_view field) {
  // Nothing changes unless the switch is true: a "title" given without "apply_title" true is
  // ignored.
  if (!args.boolean(fmt::format("apply_{}", field)).value_or(false)) {
    return FieldChange{FieldChange::Keep{}};
  }
  if (auto text = optional_text(args, field)) return FieldChange{FieldChange::Set{*text}};
  // With the switch on, a blank or missing text clears the field rather than setting it to empty.
  return FieldChange{FieldChange::Clear{}};
}

LabelChange label_change(const actions::ActionArgs& args, std::string_view field) {
  if (!args.boolean(fmt::format("apply_{}", field)).value_or(false)) {
    return LabelChange{LabelChange::Keep{}};
  }
  auto labels = label_list(args, field);
  // The mode is compared as given, untrimmed and case-sensitive, so "Add" or a missing mode sets
  // the list.
  const std::string mode = args.text(fmt::format("{}_mode", field)).value_or("");
  // Any labels given alongside "clear" are ignored.
  if (mode == "clear") return LabelChange{LabelChange::Clear{}};
  if (mode == "add") return LabelChange{LabelChange::Add{std::move(labels)}};
  if (mode == "remove") return LabelChange{LabelChange::Remove{std::move(labels)}};
  return LabelChange{LabelChange::Set{std::move(labels)}};
}

std::optional<Rect01> region_argument(const actions::ActionArgs& args) {
  auto text = args.text("region");
  if (!text) return std::nullopt;
  auto parts = split_commas(*text);
  // "0,0,1" and "0,0,1,1,0" both give none; the values are not range-checked here.
  if (parts.size() != 4) return std::nullopt;
  double values[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto value = finite_number(parts[i]);
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  return Rect01{values[0], values[1], values[2], values[3]};
}

}  // namespace quen::photos::catalogue
