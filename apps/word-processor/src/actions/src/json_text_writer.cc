#include "json_text_writer.h"

#include <charconv>
#include <optional>
#include <variant>
#include <vector>

#include "fields.h"
#include "overloaded.h"
#include "quen/actions/record_json.h"
#include "quen/wp/action_json.h"

namespace quen::wp::detail {
namespace {

// Records nest (spans in marks, cells' edits in tables): every overload is declared before the
// templates that call it.
template <typename T>
void append(std::string& out, const std::optional<T>& v);
template <typename T>
void append(std::string& out, const std::vector<T>& v);
void append(std::string& out, const Span& v);
void append(std::string& out, const MarkSpan& v);
void append(std::string& out, const ClipBlock& v);
void append(std::string& out, const TocTarget& v);
void append(std::string& out, const TableEdit& v);

// Printable ASCII is printed as it stands, with quote and backslash escaped; anything else is
// left to the JSON library (control characters, and its handling of UTF-8).
void append(std::string& out, const std::string& v) {
  for (const char c : v) {
    if (c < 0x20 || c > 0x7e) {
      out += to_json_text(Json(v));
      return;
    }
  }
  out += '"';
  for (const char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

template <typename Integer>
void append_integer(std::string& out, Integer v) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out.append(digits, end);
}

void append(std::string& out, uint64_t v) { append_integer(out, v); }
void append(std::string& out, int64_t v) { append_integer(out, v); }
void append(std::string& out, uint8_t v) { append_integer(out, static_cast<uint64_t>(v)); }
void append(std::string& out, bool v) { out += v ? "true" : "false"; }
void append(std::string& out, double v) { out += to_json_text(actions::record::f64(v)); }
void append(std::string& out, Region v) {
  out += '"';
  out += region_name(v);
  out += '"';
}

void append_name(std::string& out, std::string_view name) {
  out += '"';
  out += name;
  out += "\":";
}

template <typename T>
void append_tagged(std::string& out, std::string_view tag, const T& v) {
  out += '{';
  append_name(out, tag);
  append(out, v);
  out += '}';
}

void append(std::string& out, const MarkValue& v) {
  std::visit(Overloaded{
                 [&](bool b) { append_tagged(out, "Bool", b); },
                 [&](int64_t i) { append_tagged(out, "Int", i); },
                 [&](const std::string& s) { append_tagged(out, "Str", s); },
             },
             v.value);
}

void append(std::string& out, const AttrValue& v) {
  std::visit(Overloaded{
                 [&](bool b) { append_tagged(out, "Bool", b); },
                 [&](int64_t i) { append_tagged(out, "Int", i); },
                 [&](double d) { append_tagged(out, "Float", d); },
                 [&](const std::string& s) { append_tagged(out, "Str", s); },
             },
             v.value);
}

template <typename T>
void append(std::string& out, const std::optional<T>& v) {
  if (v) {
    append(out, *v);
  } else {
    out += "null";
  }
}

template <typename T>
void append(std::string& out, const std::vector<T>& v) {
  out += '[';
  for (size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += ',';
    append(out, v[i]);
  }
  out += ']';
}

// The members of a struct as "name":value pairs; false when it has none.
template <typename S>
bool append_members(std::string& out, const S& value) {
  bool any = false;
  fields::visit(value, [&](std::string_view name, const auto& member, bool) {
    out += any ? ',' : '{';
    any = true;
    append_name(out, name);
    append(out, member);
  });
  if (any) out += '}';
  return any;
}

template <typename S>
void append_struct(std::string& out, const S& value) {
  if (!append_members(out, value)) out += "{}";
}

void append(std::string& out, const Span& v) { append_struct(out, v); }
void append(std::string& out, const MarkSpan& v) { append_struct(out, v); }
void append(std::string& out, const ClipBlock& v) { append_struct(out, v); }
void append(std::string& out, const TocTarget& v) { append_struct(out, v); }

// A variant with fields is {"Name":{fields}}; one without is "Name".
template <typename Variant>
void append_variant(std::string& out, const Variant& value, const std::string_view* names) {
  std::visit(
      [&](const auto& alternative) {
        const std::string_view name = names[value.index()];
        const size_t start = out.size();
        out += '{';
        append_name(out, name);
        if (append_members(out, alternative)) {
          out += '}';
          return;
        }
        out.resize(start);
        out += '"';
        out += name;
        out += '"';
      },
      value);
}

void append(std::string& out, const TableEdit& v) {
  append_variant(out, v.value, fields::kTableEditNames);
}

}  // namespace

void append_json(std::string& out, const WordProcessorAction& value) {
  append_variant(out, value.value, kWordProcessorActionNames);
}

void append_json(std::string& out, const WordProcessorOperation& value) {
  append_variant(out, value.value, kWordProcessorOperationNames);
}

}  // namespace quen::wp::detail
