#include <fmt/format.h>

#include "fields.h"
#include "overloaded.h"
#include "quen/base/quoted.h"
#include "quen/wp/word_processor_action.h"

// Debug rendering of a record: the variant name and its fields,
// SpliceText { region: Body, block: "b1", at: 0, del: 3, ins: "x" }.
namespace quen::wp {
namespace {

std::string debug_value(const std::string& v) { return quoted_text(v); }
std::string debug_value(uint64_t v) { return fmt::format("{}", v); }
std::string debug_value(int64_t v) { return fmt::format("{}", v); }
std::string debug_value(uint8_t v) { return fmt::format("{}", v); }
std::string debug_value(double v) { return fmt::format("{}", v); }
std::string debug_value(bool v) { return v ? "true" : "false"; }
std::string debug_value(Region v) { return std::string(region_name(v)); }

std::string debug_value(const MarkValue& v) {
  return std::visit(Overloaded{
                        [](bool b) { return fmt::format("Bool({})", b); },
                        [](int64_t i) { return fmt::format("Int({})", i); },
                        [](const std::string& s) { return fmt::format("Str({})", quoted_text(s)); },
                    },
                    v.value);
}

std::string debug_value(const AttrValue& v) {
  return std::visit(Overloaded{
                        [](bool b) { return fmt::format("Bool({})", b); },
                        [](int64_t i) { return fmt::format("Int({})", i); },
                        [](double d) { return fmt::format("Float({})", d); },
                        [](const std::string& s) { return fmt::format("Str({})", quoted_text(s)); },
                    },
                    v.value);
}

template <typename T>
std::string debug_value(const std::optional<T>& v) {
  return v ? fmt::format("Some({})", debug_value(*v)) : std::string("None");
}

template <typename S>
std::string debug_struct(std::string_view name, const S& value);

std::string debug_value(const Span& v) { return debug_struct("Span", v); }
std::string debug_value(const MarkSpan& v) { return debug_struct("MarkSpan", v); }
std::string debug_value(const ClipBlock& v) { return debug_struct("ClipBlock", v); }
std::string debug_value(const TocTarget& v) { return debug_struct("TocTarget", v); }

std::string debug_value(const TableEdit& v) {
  constexpr std::string_view names[] = {"InsertRow", "InsertColumn", "DeleteRow", "DeleteColumn",
                                        "Delete"};
  return std::visit([&](const auto& edit) { return debug_struct(names[v.value.index()], edit); },
                    v.value);
}

template <typename T>
std::string debug_value(const std::vector<T>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_value(v[i]);
  }
  return out + "]";
}

template <typename S>
std::string debug_struct(std::string_view name, const S& value) {
  std::string body;
  fields::visit(value, [&](std::string_view field, const auto& member, bool) {
    if (!body.empty()) body += ", ";
    body += fmt::format("{}: {}", field, debug_value(member));
  });
  if (body.empty()) return std::string(name);
  return fmt::format("{} {{ {} }}", name, body);
}

}  // namespace

std::string WordProcessorAction::debug() const {
  return std::visit([&](const auto& v) { return debug_struct(variant_name(), v); }, value);
}

}  // namespace quen::wp
